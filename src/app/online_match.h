// The window in an online session (the game with --host/--join, the runner
// likewise): once the session is connected, a match the host starts is set
// up on both: the host announces its map, models and their pictures
// (app/online_content), the joiner takes what it lacks from the host into its
// cache (net/content_transfer), loads the match from there for this match
// only, and answers with its load's state hash, and the host starts it. While it runs the rollback controller
// runs its frames, one per 31 ms of the clock given, with the local player's
// keys read from either key set (player 1 on the host, 2 on the joiner).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tfrmdd.h"
#include "net/content_transfer.h"
#include "net/enet_session.h"
#include "net/rollback.h"

namespace hk {

// The local player's seven keys from the keyboard state (pads included: a
// pad holds its player's keys there): either player's key set plays.
std::uint8_t OnlinePlayerKeys(const std::array<std::uint8_t, 256>& state, const std::array<KeySet, 2>& keys);

class OnlineMatch final : public OnlineHooks, public net::RollbackHost {
 public:
  // `clock`: milliseconds of the wall clock. `recordFile`: where a desync
  // report goes beside the replay (empty: only standard error).
  OnlineMatch(TfrmDD& form, net::EnetSession& session, bool hosting, std::function<std::uint32_t()> clock,
              std::string recordFile = {});
  ~OnlineMatch();

  // OnlineHooks
  bool Idle() override;
  bool KeyDown(std::uint16_t key) override;
  bool MayStartMatch() override;
  bool InMatch() const override;

  // RollbackHost
  MatchCore& Core() override { return form_; }
  FrameResult ShowFrame(const FrameInput& input) override { return form_.ShowOnlineFrame(input); }
  void FrameConfirmed(std::uint32_t frame, const FrameInput& input, const FrameResult& result,
                      std::uint64_t hash) override;

  // What the network brought (the idle pass does it too).
  void Service();
  // 0 while all is well; 5: no session any more (lost, refused, the host's
  // files refused or not loading); 6: the peers' states differed.
  int Status() const { return status_; }
  // The reason of a non-zero status: a lost connection in the player's
  // language, the rest in English (LocalMessage says them to the player).
  const std::string& Message() const { return message_; }
  // Status 5 because the connection went (not a refusal of the match).
  bool ConnectionLost() const { return lost_; }
  // With status 6: whether the other peer has heard of it (or a second passed).
  bool DesyncSettled() const;
  // Values for the runner's `net` field.
  net::RollbackStats Stats() const;
  std::uint32_t RoundTripMs() const;
  int InputDelay() const;
  // The match waits for a silent peer; how long it may still wait (ms).
  bool Waiting() const { return controller_ && running_ && controller_->Waiting(); }
  std::uint32_t WaitLeftMs() const { return controller_ ? controller_->WaitLeftMs() : 0; }
  bool WaitingForSilentPeer() const { return controller_ && controller_->WaitingForSilentPeer(); }
  std::uint32_t ThisWaitMs() const { return controller_ ? controller_->ThisWaitMs() : 0; }
  // The match's controller while one runs or after it (null before).
  net::RollbackController* Controller() { return controller_.get(); }
  // Whether a stop (lost, refused) is shown in an error box; the modern
  // window says it on its own screens instead.
  bool showErrors = true;
  // A joiner's "HOST:PORT": the seat its host gives is kept under it in
  // `seatFolder` (app/online_seat) while the session lasts, for this
  // player's game to join again with if it is killed (empty: not kept).
  std::string seatAddress;
  std::filesystem::path seatFolder;

 private:
  std::uint8_t LocalKeys();
  void SetUpHostsMatch();
  void ReceiveContent();
  void LoadHostsMatch();
  net::ContentCache* Cache(std::string& error);
  void RestoreOwnChoice();
  void Handle(const net::Packet& message);
  void Begin(int localPlayer, std::uint32_t at);
  void Check();
  void ReportDesync();
  void DropFailedSet();
  void Rejoin();
  void SendHistory();
  void EndMatch();
  void Stop(int status, const std::string& why);
  void StopLost();

  TfrmDD& form_;
  net::EnetSession& session_;
  bool hosting_;
  std::function<std::uint32_t()> clock_;
  std::string recordFile_;
  std::unique_ptr<net::RollbackController> controller_;
  bool running_ = false, awaitingReady_ = false, awaitingStart_ = false, loadingForHost_ = false;
  net::Setup setup_;
  std::uint16_t match_ = 0;
  std::uint64_t loadHash_ = 0;
  std::uint32_t now_ = 0, nextFrameAt_ = 0, desyncAt_ = 0, endedAt_ = 0;
  bool desyncHeard_ = false;
  std::optional<net::DesyncInfo> reported_;
  // Both players' keys of each final frame (the host's, for a game that
  // joins again), and the history a game joining again was sent.
  std::vector<std::array<std::uint8_t, 2>> played_, history_;
  std::uint32_t rejoinsSeen_ = 0;
  std::uint64_t keptSeat_ = 0;
  bool rejoining_ = false;
  // The set-up's content: the host's files as it sends them, the joiner's
  // transfer, its cache (made when first needed, one per session).
  std::unique_ptr<net::ContentServer> server_;
  std::unique_ptr<net::ContentReceiver> receiver_;
  std::unique_ptr<net::ContentCache> cache_;
  std::uint32_t contentStart_ = 0;
  // The cache's folder of the set the joiner loaded, until the match starts.
  std::filesystem::path setFolder_;
  // The joiner's own map and models while it plays the host's (from the
  // cache folder, TfrmDD::ContentDir, when the set came from there).
  struct OwnChoice {
    std::string map, left, right;
  };
  std::optional<OwnChoice> ownChoice_;
  int status_ = 0;
  bool lost_ = false;
  std::string message_;
};

}  // namespace hk
