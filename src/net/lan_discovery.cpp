// Finding games on the local network by broadcast.
#include "net/lan_discovery.h"

#include "runtime/byte_stream.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace hk::net {
namespace {

// Finds games over IPv4 UDP in two halves: a LanAnnouncer answers queries, and a LanSearch sends
// them and gathers the answers. Both exchange datagrams of one size, opened by Frame, filled by
// Padded and checked by Framed before a field is read. Neither has a thread: work happens inside
// Poll, on non-blocking sockets, timed by the millisecond clock the caller passes in. The search's
// nonce ties an answer to the search that asked, and the announcer's instance number lets the
// search merge answers that reach it from several addresses.
constexpr std::uint8_t kMagic[4] = {'H', 'K', 'L', 'N'};
constexpr std::uint8_t kQuery = 'Q', kAnswer = 'A', kLanProtocol = 1;
// Ten bytes: the magic at 0, the kind at 4, the protocol at 5 and the nonce at 6. Framed and the
// decoders use these offsets as literals, so a change here must be made there too.
constexpr std::size_t kHeader = 4 + 1 + 1 + 4;  // magic, kind, protocol, nonce
constexpr std::uint32_t kAnswersPerSecond = 20, kAnswersPerAddress = 2;
constexpr int kReadsPerPoll = 32;
// Forgetting takes five times as long as asking again, so a few lost datagrams in a row do not
// drop a game from the list.
constexpr std::uint32_t kAskEveryMs = 1000, kForgetAfterMs = 5000, kNetworksEveryMs = 5000;

std::uint32_t GetU32(const std::uint8_t* d) { return ByteReader(d, 4).U32(); }

// The datagram's opening; Padded fills it to its one size.
ByteWriter Frame(std::uint8_t kind, std::uint32_t nonce) {
  ByteWriter w;
  w.Raw(kMagic, 4);
  w.U8(kind);
  w.U8(kLanProtocol);
  w.U32(nonce);
  return w;
}
std::vector<std::uint8_t> Padded(ByteWriter& w) {
  std::vector<std::uint8_t> out = w.Take();
  // The longest answer is 10 + 4 + 2 + 2 * (1 + 32) = 82 bytes, so this grows the datagram with
  // zeros and does not cut it. Longer names or new fields must still fit in kLanDatagram.
  out.resize(kLanDatagram, 0);
  return out;
}

// The size is compared first, which keeps the fixed-offset reads here and in the decoders within
// the data.
bool Framed(const std::uint8_t* data, std::size_t size, std::uint8_t kind) {
  return size == kLanDatagram && std::memcmp(data, kMagic, 4) == 0 && data[4] == kind && data[5] == kLanProtocol;
}

// A name fit to show: printable, no control characters, at most the limit.
bool PlainName(const std::string& name) {
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would otherwise
  // be negative and count as control characters. An empty name passes.
  return name.size() <= kLanNameMax &&
         std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Returns a bound descriptor the caller must close, or -1 with nothing left open. Port 0 lets the
// system choose one.
int UdpSocket(std::uint16_t port, bool broadcast, bool shared) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  // Without this option the system refuses to send to a broadcast address.
  if (broadcast) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  if (shared) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The host is already in network order, the port is in host order and is converted here. A failed
// send is not reported; the search's next round makes up for it.
void SendTo(int fd, std::uint32_t host, std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = host;
  a.sin_port = htons(port);
  sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// The next datagram waiting, if any (-1 when none).
ssize_t ReceiveFrom(int fd, std::uint8_t* buffer, std::size_t size, sockaddr_in& from) {
  socklen_t length = sizeof from;
  return recvfrom(fd, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
}

}  // namespace

std::string LanGame::Address() const {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = host;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return std::string(text) + ":" + std::to_string(port);
}

std::vector<std::uint8_t> EncodeLanQuery(std::uint32_t nonce) {
  ByteWriter w = Frame(kQuery, nonce);
  return Padded(w);
}

std::optional<std::uint32_t> DecodeLanQuery(const std::uint8_t* data, std::size_t size) {
  if (!Framed(data, size, kQuery)) return std::nullopt;
  // The rest is zeros: anything else is not our query.
  if (std::any_of(data + kHeader, data + size, [](std::uint8_t b) { return b != 0; })) return std::nullopt;
  return GetU32(data + 6);
}

std::vector<std::uint8_t> EncodeLanAnswer(std::uint32_t nonce, std::uint32_t instance, std::uint16_t port,
                                          const std::string& hostName, const std::string& mapName) {
  // After the header come the instance at 10, the port at 14 and the names from 16, each behind a
  // length byte. With "Bob" and "Dust", byte 16 is 3, the text fills 17 to 19, byte 20 is 4 and
  // the text fills 21 to 24; zeros follow.
  ByteWriter w = Frame(kAnswer, nonce);
  w.U32(instance);
  w.U16(port);
  for (const std::string* name : {&hostName, &mapName})
    w.Counted(reinterpret_cast<const std::uint8_t*>(name->data()), std::min(name->size(), kLanNameMax), 1);
  return Padded(w);
}

std::optional<LanGame> DecodeLanAnswer(const std::uint8_t* data, std::size_t size, std::uint32_t nonce) {
  // The nonce check drops answers meant for another search. Fields below are read only once the
  // size is known to be right.
  if (!Framed(data, size, kAnswer) || GetU32(data + 6) != nonce) return std::nullopt;
  LanGame g;
  std::size_t at = kHeader;
  g.instance = GetU32(data + at);
  at += 4;
  g.port = ByteReader(data + at, 2).U16();
  at += 2;
  if (g.port == 0) return std::nullopt;
  for (std::string* name : {&g.hostName, &g.mapName}) {
    const std::size_t n = data[at++];
    // The length comes from the sender, so it is checked before the bytes are taken. The second
    // length byte sits at 49 at the latest, still inside the datagram.
    if (n > kLanNameMax || at + n > size) return std::nullopt;
    name->assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
    if (!PlainName(*name)) return std::nullopt;
  }
  // The host and seenAt are still zero here, since the datagram does not carry them;
  // LanSearch::Poll fills them in.
  return g;
}

LanAnnouncer::~LanAnnouncer() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<LanAnnouncer> LanAnnouncer::Open(std::uint16_t listenPort, std::uint16_t playPort,
                                                 std::string& error) {
  std::unique_ptr<LanAnnouncer> a(new LanAnnouncer);
  a->fd_ = UdpSocket(listenPort, false, true);
  if (a->fd_ < 0) {
    error = "cannot listen for LAN queries on UDP port " + std::to_string(listenPort);
    return nullptr;
  }
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  // Asks for the port really bound, which differs from listenPort when that was 0.
  getsockname(a->fd_, reinterpret_cast<sockaddr*>(&bound), &size);
  a->listenPort_ = ntohs(bound.sin_port);
  a->playPort_ = playPort;
  if (getrandom(&a->instance_, sizeof a->instance_, 0) != sizeof a->instance_)
    a->instance_ = static_cast<std::uint32_t>(getpid());
  return a;
}

// Names are cut to the limit in bytes but not checked for control characters. One of those in
// either name makes DecodeLanAnswer refuse the whole answer.
void LanAnnouncer::SetGame(const std::string& hostName, const std::string& mapName) {
  hostName_ = hostName.substr(0, kLanNameMax);
  mapName_ = mapName.substr(0, kLanNameMax);
}

bool LanAnnouncer::OnOurNetwork(std::uint32_t host, std::uint32_t nowMs) {
  if (anyNetwork_) return true;
  // The interface list is kept for five seconds, so queries do not each cause a system call. The
  // unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
  if (!networksRead_ || nowMs - networksAt_ > kNetworksEveryMs) {
    networksRead_ = true;
    networksAt_ = nowMs;
    networks_.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
      for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface may have no address, and the casts below hold for AF_INET entries only.
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        networks_.emplace_back(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr,
                               reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
      }
      freeifaddrs(list);
    }
  }
  return std::any_of(networks_.begin(), networks_.end(),
                     [host](const auto& n) { return (host & n.second) == (n.first & n.second); });
}

void LanAnnouncer::Poll(std::uint32_t nowMs) {
  // The spare byte exposes oversized datagrams: a longer one is cut to 97 bytes and fails the size
  // check, where a 96-byte buffer would make it look valid.
  std::uint8_t buffer[kLanDatagram + 1];
  for (int i = 0; i < kReadsPerPoll; ++i) {
    sockaddr_in from{};
    const ssize_t n = ReceiveFrom(fd_, buffer, sizeof buffer, from);
    if (n < 0) break;
    const auto nonce = DecodeLanQuery(buffer, static_cast<std::size_t>(n));
    const std::uint32_t host = from.sin_addr.s_addr;
    // Decoding comes first, so malformed datagrams do not cause the interfaces to be read.
    if (!nonce || from.sin_port == 0 || !OnOurNetwork(host, nowMs)) {
      ++ignored_;
      continue;
    }
    // The counters cover one second of the caller's clock: 1999 belongs to second 1, and 2000
    // starts second 2 with fresh counts.
    if (nowMs / 1000 != second_) {
      second_ = nowMs / 1000;
      inSecond_ = 0;
      perAddress_.clear();
    }
    auto it = std::find_if(perAddress_.begin(), perAddress_.end(), [host](const auto& p) { return p.first == host; });
    if (inSecond_ >= kAnswersPerSecond || (it != perAddress_.end() && it->second >= kAnswersPerAddress)) {
      ++ignored_;
      continue;
    }
    // An address is added only after the limits passed, so the list holds at most 20 entries and a
    // linear search is enough.
    if (it == perAddress_.end()) it = perAddress_.insert(perAddress_.end(), {host, 0});
    ++it->second;
    ++inSecond_;
    ++answered_;
    // The answer goes to the port the query came from, because a search listens on a port the
    // system chose.
    SendTo(fd_, host, ntohs(from.sin_port), EncodeLanAnswer(*nonce, instance_, playPort_, hostName_, mapName_));
  }
}

LanSearch::~LanSearch() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<LanSearch> LanSearch::Open(std::uint16_t queryPort, std::string& error, bool broadcast) {
  std::unique_ptr<LanSearch> s(new LanSearch);
  s->fd_ = UdpSocket(0, true, false);
  if (s->fd_ < 0) {
    error = "cannot open a network socket";
    return nullptr;
  }
  s->queryPort_ = queryPort;
  s->broadcast_ = broadcast;
  // One nonce serves the search for its whole life, so a late answer to an earlier round still
  // counts.
  if (getrandom(&s->nonce_, sizeof s->nonce_, 0) != sizeof s->nonce_) s->nonce_ = static_cast<std::uint32_t>(getpid());
  return s;
}

// To the limited broadcast address and each network's own (a host with
// several networks sends the first out of one only).
void LanSearch::Ask() {
  const std::vector<std::uint8_t> query = EncodeLanQuery(nonce_);
  for (std::uint32_t host : extra_) SendTo(fd_, host, queryPort_, query);
  if (!broadcast_) return;
  SendTo(fd_, htonl(INADDR_BROADCAST), queryPort_, query);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
          !(i->ifa_flags & IFF_UP) || !i->ifa_netmask)
        continue;
      // The network's broadcast address from its own address and mask: an
      // address given without a broadcast address has one all the same.
      const std::uint32_t mask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
      if (ntohl(mask) >= 0xFFFFFFFEu) continue;  // a point-to-point /31 or /32
      const std::uint32_t to = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr | ~mask;
      SendTo(fd_, to, queryPort_, query);
    }
    freeifaddrs(list);
  }
}

void LanSearch::Poll(std::uint32_t nowMs) {
  // The flag makes the first call ask at once, whatever the clock reads.
  if (!asked_ || nowMs - lastAsk_ >= kAskEveryMs) {
    asked_ = true;
    lastAsk_ = nowMs;
    Ask();
  }
  std::uint8_t buffer[kLanDatagram + 1];
  for (int i = 0; i < kReadsPerPoll; ++i) {
    sockaddr_in from{};
    const ssize_t n = ReceiveFrom(fd_, buffer, sizeof buffer, from);
    if (n < 0) break;
    auto game = DecodeLanAnswer(buffer, static_cast<std::size_t>(n), nonce_);
    if (!game) continue;
    game->host = from.sin_addr.s_addr;
    game->seenAt = nowMs;
    auto it = std::find_if(games_.begin(), games_.end(),
                           [&](const LanGame& g) { return g.instance == game->instance; });
    // A known instance is replaced whole, so a new map, port or address shows up. When the list is
    // full, new games are left out while listed ones keep being refreshed.
    if (it != games_.end())
      *it = *game;
    else if (games_.size() < kLanGamesMax)
      games_.push_back(*game);
  }
  // Runs on each call, even when nothing arrived: a game seen at 10000 stays through 15000 and
  // goes at 15001.
  std::erase_if(games_, [nowMs](const LanGame& g) { return nowMs - g.seenAt > kForgetAfterMs; });
}

}  // namespace hk::net
