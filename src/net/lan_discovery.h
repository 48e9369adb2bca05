// Games on the local network, found without a server: a hosting game
// answers a broadcast query on a UDP port of its own (kLanPort) with its host
// name, map and the port it plays on; a game looking for one sends the query
// to its networks' broadcast addresses and lists the answers.
//
// Both datagrams have one fixed size, so an answer is never larger than the
// query that asked for it (nobody can use a game to amplify traffic). A host
// answers only well-formed queries, only from an address on one of its own
// networks, at most twice a second to one address and 20 times a second in
// all, and reads at most 32 datagrams a pass.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hk::net {

inline constexpr std::uint16_t kLanPort = 7643;
inline constexpr std::size_t kLanDatagram = 96;
inline constexpr std::size_t kLanNameMax = 32;
inline constexpr std::size_t kLanGamesMax = 16;

struct LanGame {
  std::uint32_t host = 0;  // IPv4, network order
  std::uint16_t port = 0;  // the game's play port
  std::string hostName, mapName;
  std::uint32_t seenAt = 0;
  std::uint32_t instance = 0;  // drawn by each announcer: one game answering on two networks is one
  std::string Address() const;  // "192.168.1.20:7641"
};

// The two datagrams: a query is the magic,
// 'Q', the protocol, a nonce and zeros; an answer the magic, 'A', the
// protocol, the query's nonce, the play port and the two names.
std::vector<std::uint8_t> EncodeLanQuery(std::uint32_t nonce);
std::optional<std::uint32_t> DecodeLanQuery(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> EncodeLanAnswer(std::uint32_t nonce, std::uint32_t instance, std::uint16_t port,
                                          const std::string& hostName, const std::string& mapName);
std::optional<LanGame> DecodeLanAnswer(const std::uint8_t* data, std::size_t size, std::uint32_t nonce);

// The hosting game's side.
class LanAnnouncer {
 public:
  ~LanAnnouncer();
  LanAnnouncer(const LanAnnouncer&) = delete;
  LanAnnouncer& operator=(const LanAnnouncer&) = delete;
  // Listens on `listenPort` (kLanPort; 0 in tests: any); null when it
  // cannot (another game on this machine has it: then only that one is found).
  static std::unique_ptr<LanAnnouncer> Open(std::uint16_t listenPort, std::uint16_t playPort, std::string& error);
  void SetGame(const std::string& hostName, const std::string& mapName);
  void SetMap(const std::string& mapName) { mapName_ = mapName.substr(0, kLanNameMax); }
  // Answers what came; nowMs is the caller's clock.
  void Poll(std::uint32_t nowMs);
  std::uint16_t ListenPort() const { return listenPort_; }
  std::uint32_t Answered() const { return answered_; }
  std::uint32_t Ignored() const { return ignored_; }
  // Tests on loopback: answer addresses of any network, not only ours.
  void AnswerAnyNetwork() { anyNetwork_ = true; }

 private:
  LanAnnouncer() = default;
  bool OnOurNetwork(std::uint32_t host, std::uint32_t nowMs);
  int fd_ = -1;
  std::uint16_t listenPort_ = 0, playPort_ = 0;
  std::string hostName_, mapName_;
  std::uint32_t instance_ = 0;
  std::uint32_t answered_ = 0, ignored_ = 0;
  bool anyNetwork_ = false;
  // Answers this second, in all and per address.
  std::uint32_t second_ = 0, inSecond_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> perAddress_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> networks_;  // address, mask
  std::uint32_t networksAt_ = 0;
  bool networksRead_ = false;
};

// The looking game's side: queries every second while polled, keeps the
// games that answered in the last 5 s.
class LanSearch {
 public:
  ~LanSearch();
  LanSearch(const LanSearch&) = delete;
  LanSearch& operator=(const LanSearch&) = delete;
  // `queryPort`: where hosts listen (kLanPort). Extra targets are asked
  // besides the broadcast addresses; without `broadcast` (tests, which keep
  // to loopback) only they are.
  static std::unique_ptr<LanSearch> Open(std::uint16_t queryPort, std::string& error, bool broadcast = true);
  void AlsoAsk(std::uint32_t host) { extra_.push_back(host); }
  void Poll(std::uint32_t nowMs);
  const std::vector<LanGame>& Games() const { return games_; }

 private:
  LanSearch() = default;
  void Ask();
  int fd_ = -1;
  std::uint16_t queryPort_ = kLanPort;
  std::uint32_t nonce_ = 0, lastAsk_ = 0;
  bool asked_ = false, broadcast_ = true;
  std::vector<std::uint32_t> extra_;
  std::vector<LanGame> games_;
};

}  // namespace hk::net
