// Rollback for an online match: the local player's keys act at once, the
// other player's are predicted (the last ones known, held) and, when the real
// ones arrive and differ, the match goes back to the state before the first
// wrong frame and runs forward again without drawing or sounds, drawing only
// the newest frame. Pure and deterministic: time is passed in, packets go
// through a DatagramLink, the match is a MatchCore.
//
// Use (both peers alike, the same config but for localPlayer):
//   RollbackController c(host, link, config);   // the match just loaded on both
//   every frame time (31 ms):  c.Advance(nowMs, localKeys);
//   in between, if wanted:     c.Poll(nowMs);    // takes packets, answers pings
//   c.Leave() when the local player leaves; c.State() says when it is over:
//   Ended (both ran the same last frame: EndFrame()), Desynced (Desync()),
//   Lost (nothing heard for RollbackConfig::silenceMs; until the peer's match
//   first speaks, the link's own proof of life counts). Keep calling Advance
//   after Ended so the other peer still gets what it lacks.
// A peer silent for kWaitAfterMs, or a prediction window used up that long,
// makes the match wait (Waiting()): no frame runs past the last one the keys
// allow, and it goes on by itself once packets flow again.
// The host shows the newest frame (ShowFrame) and records frames once they
// are final (FrameConfirmed): both peers see the same frames, inputs and
// hashes there.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "game/frame_gate.h"
#include "game/match_core.h"
#include "net/datagram_link.h"
#include "net/packet.h"

namespace hk::net {

// One online frame per frame period of the classic gate.
inline constexpr std::uint32_t kFrameMs = kFramePeriodMs;
// Frames run ahead of the last frame with both players' keys known before
// the controller waits for the other peer.
inline constexpr std::uint32_t kMaxPrediction = 8;
// Nothing heard for this long: the connection is lost (unless configured).
inline constexpr std::uint32_t kSilenceMs = 20000;
// Silent, or the prediction window used up, this long: the match waits.
inline constexpr std::uint32_t kWaitAfterMs = 1000;
inline constexpr std::uint32_t kPingIntervalMs = 250;

// The measured round trip is good to about a pass: each side reads packets
// once a pass, and the time they wait for it is taken out only on average,
// so with the two peers' passes in some phases the measure is over the
// network's round trip by up to a pass. A round trip up to 200 ms keeps one
// frame of delay: two frames only past 200 ms and this much. A pass is a
// frame time (the game and the runner pass once a frame), not a fact of its own.
inline constexpr std::uint32_t kRttReadingSlackMs = kFrameMs;
// Frames of input delay for a measured round trip (ms): none up to 40 ms,
// one up to 200 ms and kRttReadingSlackMs, two beyond.
int InputDelayFor(std::uint32_t rttMs);
// While a match runs, the delay follows the round trip: one frame more once
// it is over the bound of the delay in use by kDelayRiseMarginMs, one frame
// less once it is within the bound of the delay below (so at 40 ms or less
// keys act in the frame they are read), each wish held for kDelayHoldMs
// before it is acted on, so a round trip near a bound does not make it flap.
inline constexpr std::uint32_t kDelayRiseMarginMs = 10;
inline constexpr std::uint32_t kDelayHoldMs = 1000;
// The delay one step from `current` that the round trip asks for (or current).
int InputDelayWish(int current, std::uint32_t rttMs);

struct RollbackConfig {
  int localPlayer = 1;  // 1 or 2
  std::uint16_t match = 1;
  std::uint32_t firstTick = 0;  // frame F runs with tick firstTick + F * kFrameMs
  int inputDelay = 1;           // 0..2, at the start
  bool adaptDelay = true;       // re-chosen from the round trip while the match runs
  std::uint32_t silenceMs = kSilenceMs;  // silent this long: lost
};

struct RollbackStats {
  std::uint32_t rttMs = 0;
  int inputDelay = 0;
  std::uint32_t rollbacks = 0;
  std::uint32_t maxRollback = 0;
  std::int64_t confirmedFrame = -1;  // newest frame with both players' keys known
  std::uint32_t desyncs = 0;
  std::uint32_t delayChanges = 0;  // times the input delay was re-chosen
  std::uint32_t stalls = 0;  // frame times in which no frame ran
  std::uint64_t bytesSent = 0, bytesReceived = 0;
  std::uint32_t packetsSent = 0, packetsReceived = 0, dropped = 0;
  // Rollbacks by depth in frames (the last entry: that deep or deeper).
  std::array<std::uint32_t, 17> depths{};
  // Inputs packets lost on the way, in percent, from their numbers: ours to
  // the peer (as the peer reports what it has had) and the peer's to us.
  double lossToPeer = 0, lossFromPeer = 0;
  // The match waits for the peer; the milliseconds it has been silent.
  bool waiting = false;
  std::uint32_t silenceMs = 0;
  std::uint32_t waitedMs = 0;  // waiting in all, this match
};

// What the controller plays on.
class RollbackHost {
 public:
  virtual MatchCore& Core() = 0;
  // The newest frame, shown to the players (drawn, heard). Resimulated frames
  // never come here.
  virtual FrameResult ShowFrame(const FrameInput& input) { return Core().Step(input); }
  // A frame whose keys from both players are known, as finally played; in
  // frame order, each once.
  virtual void FrameConfirmed(std::uint32_t /*frame*/, const FrameInput& /*input*/, const FrameResult& /*result*/,
                              std::uint64_t /*hash*/) {}

 protected:
  ~RollbackHost() = default;
};

enum class RollbackState { Running, Ended, Desynced, Lost };

struct DesyncInfo {
  std::uint32_t frame = 0;
  std::uint64_t localHash = 0, remoteHash = 0;
};

class RollbackController {
 public:
  RollbackController(RollbackHost& host, DatagramLink& link, const RollbackConfig& config, std::uint32_t nowMs);
  RollbackController(const RollbackController&) = delete;
  RollbackController& operator=(const RollbackController&) = delete;

  // Takes arrived packets; sends a ping when one is due.
  void Poll(std::uint32_t nowMs);
  // One frame time: packets, a rollback if one is needed, then the next
  // frame with the local keys (unless it must wait), then the inputs sent.
  // True when a new frame ran.
  bool Advance(std::uint32_t nowMs, std::uint8_t localKeys);
  // The local player leaves: the match ends on both at an agreed frame.
  void Leave();
  // A game joining again: plays the frames whose keys the host sent (both
  // players' per frame, from frame 0) without a page, confirming each, and
  // goes on from the frame after them. Only before the first Advance.
  void ResumeAt(const std::vector<std::array<std::uint8_t, 2>>& history);
  // The host's side of that: the other game is new, it holds our keys and
  // its own up to the last frame both were known, and counts its packets
  // from 0 again.
  void PeerRejoined(std::uint32_t nowMs);
  // The other game is heard of another way (its greeting): not silent, and
  // until its match's first packet the link's word that it is there counts.
  void Heard(std::uint32_t nowMs);
  // The frames whose keys from both players are known (below this one).
  std::uint32_t KnownFrames() const { return Confirmed(); }

  RollbackState State() const { return state_; }
  // Whether the match waits for a silent or stalled peer, and how long it
  // may still wait before it is lost (ms).
  bool Waiting() const { return stats_.waiting; }
  std::uint32_t WaitLeftMs() const;
  // Why it waits: a silent peer (WaitLeftMs then counts down to Lost), or a
  // peer heard whose keys do not come (its match still starting, or stalled),
  // which loses nothing however long it lasts; ThisWaitMs: how long the
  // present wait has lasted.
  bool WaitingForSilentPeer() const { return stats_.waiting && stats_.silenceMs >= kWaitAfterMs; }
  std::uint32_t ThisWaitMs() const { return stats_.waiting ? waitCountedAt_ - waitBegan_ : 0; }
  // With Ended: the last frame of the match (-1: none ran).
  std::int64_t EndFrame() const { return endFrame_; }
  // Whether the match ended by its own rules (last life) rather than a leave.
  bool EndedByRules() const { return endedByRules_; }
  const std::optional<DesyncInfo>& Desync() const { return desync_; }
  const RollbackStats& Stats() const { return stats_; }
  // The next frame to run (frames 0 .. NextFrame() - 1 have run).
  std::uint32_t NextFrame() const { return next_; }
  // Whether the peer has seen the desync this side found (or found it too).
  bool PeerKnowsDesync() const { return peerKnowsDesync_; }
  // Frames below this are final: both players' keys known, the frames played
  // with them, and no rollback goes back before it.
  std::uint32_t FinalFrames() const { return final_; }
  // The newest frame whose state hash the other peer reported equal to ours
  // (-1: none yet): the match as both agree on it.
  std::int64_t AgreedFrame() const { return agreedFrame_; }
  std::uint64_t AgreedHash() const { return agreedHash_; }
  // For testing what a desync does: every run of `frame` on this peer
  // (shown or run again) starts with `change` made to the match, so the
  // peers part there whatever rollbacks follow.
  void DivergeAt(std::uint32_t frame, std::function<void(MatchCore&)> change) {
    divergeFrame_ = frame;
    diverge_ = std::move(change);
  }

 private:
  struct FrameRecord {
    std::uint8_t local = 0, remoteUsed = 0;
    std::uint64_t hash = 0;
    std::int32_t stoppedAt = -1;
    bool over = false;
    std::array<std::uint8_t, 5> played{};  // sounds heard in this frame, by kind
  };
  class Relay;

  FrameRecord& Rec(std::uint32_t frame) { return records_[frame % records_.size()]; }
  std::uint8_t RemoteKeys(std::uint32_t frame) const;
  std::uint32_t Confirmed() const;  // frames with both keys known
  std::uint32_t Cap() const;        // no frame past this one runs
  FrameInput InputFor(std::uint32_t frame, std::uint8_t remote) const;
  FrameResult RunFrame(std::uint32_t frame, bool shown);
  void Receive(const std::vector<std::uint8_t>& bytes, std::uint32_t nowMs);
  void TakeInputs(const Inputs& in);
  void RollBack();
  void CutTo(std::uint32_t frames);
  void Finalize();
  void CompareCheck(std::uint32_t frame, std::uint64_t remoteHash);
  bool ShouldStall();
  void ChooseDelay(std::uint32_t nowMs);
  void Agreed(std::uint32_t frame, std::uint64_t hash);
  void SendInputs();
  void Send(const Packet& p);
  void FoundDesync(std::uint32_t frame, std::uint64_t local, std::uint64_t remote);
  void NoteSequence(std::uint32_t seq);
  void UpdateWaiting(std::uint32_t nowMs);
  void HeardAt(std::uint32_t atMs);

  RollbackHost& host_;
  DatagramLink& link_;
  RollbackConfig config_;
  RollbackState state_ = RollbackState::Running;

  std::uint32_t next_ = 0;        // next frame to run
  std::uint32_t everRun_ = 0;     // frames run at least once
  std::uint32_t localEnd_ = 0;    // local keys known for frames below this
  std::uint32_t remoteEnd_ = 0;   // remote keys known for frames below this
  std::uint32_t peerHas_ = 0;     // local keys the peer holds (frames below)
  std::uint32_t final_ = 0;       // frames below this are final
  std::uint32_t rollbackFrom_ = UINT32_MAX;
  std::optional<std::uint32_t> localDeclaredEnd_, remoteDeclaredEnd_;
  std::int64_t endFrame_ = -1;
  bool endedByRules_ = false;
  std::optional<DesyncInfo> desync_;
  bool peerKnowsDesync_ = false;
  std::int64_t agreedFrame_ = -1;
  std::uint64_t agreedHash_ = 0;
  // Since when the round trip has asked for another input delay.
  std::optional<std::uint32_t> delayWishSince_;
  std::uint32_t divergeFrame_ = 0;
  std::function<void(MatchCore&)> diverge_;

  std::vector<FrameRecord> records_;
  std::vector<std::uint8_t> localKeys_, remoteKeys_;  // rings by frame
  std::vector<MatchSnapshot> snapshots_;              // state before a frame
  std::vector<std::uint8_t> packet_;

  // Remote state hashes of frames not yet final here.
  std::vector<Inputs::Check> pendingChecks_;

  std::uint32_t lastHeard_ = 0, lastPing_ = 0;
  // Whether an inputs packet of this match came from the peer (since it
  // joined again): before one, the link's own proof of life counts.
  bool peerMatchHeard_ = false;
  // Inputs packets: the next number to send; of the peer's, how many
  // different ones came, the newest number plus one, and which of the 64
  // below it came (bit 0: the newest).
  std::uint32_t sendSeq_ = 0, heard_ = 0, heardTop_ = 0;
  std::uint64_t heardBits_ = 0;
  std::uint32_t peerHeardTop_ = 0;
  // Since when the prediction window has been used up, and the time waiting
  // was last counted.
  std::optional<std::uint32_t> windowFullSince_;
  std::uint32_t waitCountedAt_ = 0, waitBegan_ = 0;
  bool pinged_ = false;
  bool rttKnown_ = false;
  std::uint32_t remoteFrame_ = 0;
  std::int8_t remoteAdvantage_ = 0;
  std::int32_t advantageSum_ = 0;
  std::uint32_t advantageSamples_ = 0;
  std::uint32_t now_ = 0;
  // The time between passes that read the network (a running average, ms).
  std::uint32_t passGapMs_ = 0;
  bool passSeen_ = false;

  RollbackStats stats_;
};

}  // namespace hk::net
