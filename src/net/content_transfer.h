// A match's content travels from host to joiner: the host announces the set
// (each file's name, size and hash), the joiner takes what it holds itself
// from its game folder, reuses a set an earlier session left in its cache,
// and asks for the rest chunk by chunk. Requests the joiner has not seen
// answered are asked again, so the exchange also survives a path that loses
// or reorders packets; the host answers a bounded number per pass and never
// waits. Every received file is checked against what was announced before it
// is written, and whatever does not fit ends the transfer.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/content_cache.h"
#include "net/packet.h"

namespace hk::net {

// A file of a content set: its name in the set ('/' between folders) and id.
struct ContentFile {
  std::string name;
  ContentId id;
};

ContentId IdOf(const std::vector<std::uint8_t>& bytes);

using SendPacket = std::function<void(const Packet&)>;

// The host's side: the set's files in memory, chunks sent as asked.
class ContentServer {
 public:
  // Requests waiting beyond this many are dropped (the joiner asks again).
  static constexpr std::size_t kMaxWaiting = 1024;
  // A chunk is answered at most once in this window (less than the joiner's
  // retry time): repeated requests for it meanwhile are ignored.
  static constexpr std::uint32_t kAnswerWindowMs = 400;

  ContentServer(std::uint16_t match, std::map<std::string, std::vector<std::uint8_t>> files);

  std::uint64_t SetHash() const { return setHash_; }
  std::uint64_t TotalBytes() const { return total_; }
  // What Setup carries of the set, and the offers that follow it.
  void Announce(Setup& setup) const;
  std::vector<ContentOffer> Offers() const;

  // A joiner's request (at nowMs), answered at a later Pump; one of no file
  // or past its end, or for a chunk waiting or answered within
  // kAnswerWindowMs, is ignored.
  void Request(const ContentRequest& request, std::uint32_t nowMs);
  // Sends at most `maxChunks` answers; answers how many it sent.
  std::size_t Pump(const SendPacket& send, std::size_t maxChunks);
  std::uint64_t BytesSent() const { return sent_; }

 private:
  std::uint16_t match_;
  std::vector<std::string> names_;
  std::vector<std::vector<std::uint8_t>> bytes_;
  std::uint64_t setHash_ = 0, total_ = 0, sent_ = 0;
  std::deque<ContentRequest> waiting_;
  // Per chunk asked for (file, offset): when it was last taken to answer.
  std::map<std::pair<std::uint16_t, std::uint32_t>, std::uint32_t> answeredAt_;
  std::uint64_t ignored_ = 0;

 public:
  std::uint64_t RequestsIgnored() const { return ignored_; }
};

// The joiner's side of one set.
class ContentReceiver {
 public:
  enum class State { Announcing, Receiving, Done, Failed };
  enum class Source { None, GameFolder, Cache, Transfer };

  // The bytes of a file the joiner holds with exactly that id, or nothing.
  using LocalFile = std::function<std::optional<std::vector<std::uint8_t>>(const ContentFile&)>;
  // The cache, made only when needed; null with `error` set when there is none.
  using CacheFor = std::function<ContentCache*(std::string& error)>;

  struct Tuning {
    std::size_t window = 64;         // chunks asked for and not yet come
    std::uint32_t retryMs = 500;     // a chunk not come by then is asked again
    std::uint32_t stallMs = 10000;   // no offer or chunk at all for so long: given up
  };

  ContentReceiver(const Setup& setup, LocalFile local, CacheFor cache, Tuning tuning);
  ContentReceiver(const Setup& setup, LocalFile local, CacheFor cache)
      : ContentReceiver(setup, std::move(local), std::move(cache), Tuning{}) {}

  void Offer(const ContentOffer& offer, std::uint32_t now);
  void Chunk(const ContentChunk& chunk, std::uint32_t now);
  // Sends the requests due: new ones up to the window, and those overdue.
  void Pump(std::uint32_t now, const SendPacket& send);

  State state() const { return state_; }
  const std::string& Error() const { return error_; }
  // With Done: where the set came from, and the folder it lies in (empty
  // when the game folder holds all of it).
  Source From() const { return source_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::uint64_t BytesReceived() const { return received_; }
  std::size_t FilesReceived() const { return filesReceived_; }

 private:
  struct File {
    ContentFile file;
    bool offered = false;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> got;   // per chunk: 0 not asked, 1 asked, 2 come
    std::size_t missing = 0;          // chunks not come
    bool stored = false;
  };
  struct Asked {
    std::uint16_t index;
    std::uint32_t offset;
    std::uint32_t at;
  };

  void Fail(std::string why);
  void Resolve(std::uint32_t now);
  bool FromCache(ContentCache& cache);
  void Store(File& f);
  void Finish();

  Setup setup_;
  LocalFile local_;
  CacheFor cacheFor_;
  Tuning tuning_;
  State state_ = State::Announcing;
  Source source_ = Source::None;
  std::string error_;
  std::vector<File> files_;
  std::size_t offered_ = 0;
  std::optional<ContentCache::Transfer> transfer_;
  std::filesystem::path folder_;
  std::vector<Asked> asked_;
  std::size_t nextFile_ = 0, nextChunk_ = 0;   // the first chunk never asked for
  bool clockStarted_ = false;
  std::uint32_t lastProgress_ = 0;
  std::uint64_t received_ = 0;
  std::size_t filesReceived_ = 0, storedFiles_ = 0;
};

}  // namespace hk::net
