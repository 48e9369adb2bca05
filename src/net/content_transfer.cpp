/*
 * Moves a match's files from the host to the joiner in chunks that the joiner asks for. The server
 * offers its files by index, queues requests and answers them from Pump. The receiver collects
 * offers until all are there, then Resolve settles whether the set comes from the game folder, the
 * cache or the host. In the last case Pump asks for chunks and Chunk fills them in; each whole
 * file goes through Store, and Finish commits the set. Pump must be called regularly on both
 * sides, as it does the sending and, for the receiver, the retries and the time-out.
 */
#include "net/content_transfer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "game/replay.h"
#include "runtime/utf8.h"

namespace hk::net {
namespace fs = std::filesystem;

namespace {

// Rounds up, so a short tail gets its own chunk: with chunks of 1000 bytes, 2500 bytes make 3. An
// empty file has none.
std::size_t ChunksOf(std::uint32_t size) { return (size + kMaxChunk - 1) / kMaxChunk; }

std::optional<std::vector<std::uint8_t>> ReadRegular(const fs::path& path, std::uint32_t size) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  // The size is compared before reading, so a file of the wrong length is never loaded. Symbolic
  // links are refused.
  if (ec || !fs::is_regular_file(st) || fs::file_size(path, ec) != size || ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return std::nullopt;
  return bytes;
}

}  // namespace

ContentId IdOf(const std::vector<std::uint8_t>& bytes) {
  return {ContentHash(bytes.data(), bytes.size()), static_cast<std::uint32_t>(bytes.size())};
}

// --- the host ---

ContentServer::ContentServer(std::uint16_t match, std::map<std::string, std::vector<std::uint8_t>> files)
    : match_(match), setHash_(ContentCache::SetHash(files)) {
  // The hash was taken in the initializer list, before the bytes are moved out here. Names and
  // bytes go into two lists at the same position, and that position is the index used in offers
  // and requests.
  for (auto& [name, bytes] : files) {
    total_ += bytes.size();
    names_.push_back(name);
    bytes_.push_back(std::move(bytes));
  }
}

// The count tells the receiver how many offers to wait for, and the hash which cache folder to
// look in.
void ContentServer::Announce(Setup& setup) const {
  setup.files = static_cast<std::uint16_t>(names_.size());
  setup.setHash = setHash_;
}

std::vector<ContentOffer> ContentServer::Offers() const {
  std::vector<ContentOffer> offers;
  for (std::size_t i = 0; i < names_.size(); ++i)
    offers.push_back(ContentOffer{match_, static_cast<std::uint16_t>(i), names_[i], IdOf(bytes_[i])});
  return offers;
}

void ContentServer::Request(const ContentRequest& request, std::uint32_t nowMs) {
  // Pump subtracts the offset from the file's size without a test of its own, so only offsets
  // inside the file may enter the queue.
  if (request.match != match_ || request.index >= bytes_.size() || request.offset >= bytes_[request.index].size())
    return;
  // Dropped before its time is noted, so a later retry is not taken for a repeat.
  if (waiting_.size() >= kMaxWaiting) return;
  // Remembers when each chunk was last queued. The same request within the window is ignored and
  // counted; after it, the chunk is queued again, as the first answer may have been lost.
  const auto [at, fresh] = answeredAt_.try_emplace({request.index, request.offset}, nowMs);
  if (!fresh) {
    if (nowMs - at->second < kAnswerWindowMs) {
      ++ignored_;
      return;
    }
    at->second = nowMs;
  }
  waiting_.push_back(request);
}

std::size_t ContentServer::Pump(const SendPacket& send, std::size_t maxChunks) {
  std::size_t n = 0;
  for (; n < maxChunks && !waiting_.empty(); ++n) {
    const ContentRequest r = waiting_.front();
    waiting_.pop_front();
    const std::vector<std::uint8_t>& file = bytes_[r.index];
    const std::size_t length = std::min<std::size_t>(kMaxChunk, file.size() - r.offset);
    ContentChunk chunk{match_, r.index, r.offset,
                       std::vector<std::uint8_t>(file.begin() + r.offset, file.begin() + r.offset + length)};
    sent_ += length;
    send(chunk);
  }
  return n;
}

// --- the joiner ---

ContentReceiver::ContentReceiver(const Setup& setup, LocalFile local, CacheFor cache, Tuning tuning)
    : setup_(setup), local_(std::move(local)), cacheFor_(std::move(cache)), tuning_(tuning) {
  files_.resize(setup.files);
  if (setup.files == 0) Fail("the host announced no files");
}

// The first reason is kept. Clearing the files ends the life of every File reference, so callers
// return at once or test the state before they touch one again.
void ContentReceiver::Fail(std::string why) {
  if (state_ == State::Failed) return;
  state_ = State::Failed;
  error_ = std::move(why);
  transfer_.reset();   // abandons what was written
  files_.clear();
  asked_.clear();
}

void ContentReceiver::Offer(const ContentOffer& offer, std::uint32_t now) {
  if (state_ != State::Announcing || offer.match != setup_.match) return;
  if (offer.index >= files_.size() || files_[offer.index].offered)
    return Fail("the host announced a file twice or past its count");
  std::string why;
  const std::optional<std::string> clean = ContentCache::CheckName(offer.name, why);
  if (!clean) return Fail("the host's file name is refused: " + why);
  // Compares checked names, so a\b and a/b count as the same file.
  for (const File& f : files_)
    if (f.offered && f.file.name == *clean) return Fail("the host announced '" + hk::Printable(*clean) + "' twice");
  File& f = files_[offer.index];
  lastProgress_ = now;
  f.offered = true;
  f.file = ContentFile{*clean, offer.id};
  // Each index is taken once, so reaching the count means every place is filled.
  if (++offered_ == files_.size()) Resolve(now);
}

// The folder's name proves nothing about what is on disk now, so each file is read and hashed
// again against its offer. One mismatch drops the cached set as a whole.
bool ContentReceiver::FromCache(ContentCache& cache) {
  const fs::path folder = cache.SetFolder(setup_.setHash);
  for (const File& f : files_) {
    const auto bytes = ReadRegular(folder / f.file.name, f.file.id.size);
    if (!bytes || IdOf(*bytes).hash != f.file.id.hash) return false;
  }
  folder_ = folder;
  return true;
}

// Every file is announced: the game folder, the cache, or the host.
void ContentReceiver::Resolve(std::uint32_t now) {
  std::vector<std::optional<std::vector<std::uint8_t>>> local(files_.size());
  bool allLocal = true;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    local[i] = local_(files_[i].file);
    allLocal = allLocal && local[i];
    total += files_[i].file.id.size;
  }
  if (allLocal) {
    state_ = State::Done;
    source_ = Source::GameFolder;
    return;
  }
  std::string why;
  // Asked for only now, so a match found wholly in the game folder needs no cache.
  ContentCache* cache = cacheFor_(why);
  if (!cache) return Fail(why);
  if (FromCache(*cache)) {
    cache->Touch(setup_.setHash);
    state_ = State::Done;
    source_ = Source::Cache;
    return;
  }
  // The whole set goes into the cache (what is here copied, the rest sent),
  // so one folder holds the match and a later session finds it by its hash.
  if (total > cache->limit() - std::min(cache->limit(), cache->received_bytes()))
    return Fail("the host's files (" + std::to_string(total) + " bytes) are more than the " +
                std::to_string(cache->limit()) + " bytes a session may receive");
  // Comes after the session limit, so a set refused there does not push older ones out.
  if (!cache->MakeRoom(total, why)) return Fail(why);
  auto transfer = cache->Begin(why);
  if (!transfer) return Fail(why);
  transfer_.emplace(std::move(*transfer));
  state_ = State::Receiving;
  source_ = Source::Transfer;
  lastProgress_ = now;
  // A failed Store empties the list and changes the state, and both end the loop.
  for (std::size_t i = 0; i < files_.size() && state_ == State::Receiving; ++i) {
    File& f = files_[i];
    if (local[i]) {
      f.bytes = std::move(*local[i]);
      Store(f);
      continue;
    }
    // Reserved only after the limits have passed, so announced sizes alone cannot claim more
    // memory than a session may receive. In got, 0 is not asked for, 1 asked for and 2 arrived.
    f.bytes.assign(f.file.id.size, 0);
    f.missing = ChunksOf(f.file.id.size);
    f.got.assign(f.missing, 0);
    // An empty file has no chunk to wait for, and the server would ignore a request for it.
    if (f.missing == 0) Store(f);
  }
  // If only empty files were missing, the set is already complete here.
  Finish();
}

// A file is whole: checked against its announcement, then written.
void ContentReceiver::Store(File& f) {
  // Files copied from the game folder pass the same test as those sent.
  const ContentId id = IdOf(f.bytes);
  if (id.hash != f.file.id.hash || id.size != f.file.id.size)
    return Fail("the host's file '" + hk::Printable(f.file.name) + "' is not the one it announced");
  std::string why;
  if (!transfer_->AddFile(f.file.name, f.bytes, why)) return Fail(why);
  f.stored = true;
  ++storedFiles_;
  f.bytes = {};
  // Emptying a vector may keep its memory; the transfer holds its own copy by now.
  f.bytes.shrink_to_fit();
}

void ContentReceiver::Finish() {
  if (state_ != State::Receiving || storedFiles_ != files_.size()) return;
  std::string why;
  std::optional<fs::path> folder = transfer_->Commit(why);
  transfer_.reset();
  if (!folder) return Fail(why);
  folder_ = *folder;
  state_ = State::Done;
  asked_.clear();
}

void ContentReceiver::Chunk(const ContentChunk& chunk, std::uint32_t now) {
  if (state_ != State::Receiving || chunk.match != setup_.match) return;
  if (chunk.index >= files_.size()) return Fail("the host sent a chunk of no file it announced");
  File& f = files_[chunk.index];
  if (f.stored) return;   // asked twice, come twice
  if (chunk.offset % kMaxChunk != 0 || chunk.offset >= f.file.id.size)
    return Fail("the host sent bytes outside its file '" + hk::Printable(f.file.name) + "'");
  // Only the last chunk may be short: at 1000 per chunk, a file of 2500 must send exactly 500 at
  // offset 2000.
  const std::size_t expected = std::min<std::size_t>(kMaxChunk, f.file.id.size - chunk.offset);
  if (chunk.bytes.size() != expected)
    return Fail("the host sent " + std::to_string(chunk.bytes.size()) + " bytes where its file '" +
                hk::Printable(f.file.name) + "' has " + std::to_string(expected));
  const std::size_t c = chunk.offset / kMaxChunk;
  // A retry can bring a chunk twice; counting it again would bring missing to zero too early.
  if (f.got[c] == 2) return;
  f.got[c] = 2;
  std::copy(chunk.bytes.begin(), chunk.bytes.end(), f.bytes.begin() + chunk.offset);
  received_ += chunk.bytes.size();
  lastProgress_ = now;
  // Frees a place in the window, which the next Pump fills with a new request.
  asked_.erase(std::remove_if(asked_.begin(), asked_.end(),
                              [&](const Asked& a) { return a.index == chunk.index && a.offset == chunk.offset; }),
               asked_.end());
  if (--f.missing == 0) {
    ++filesReceived_;
    Store(f);
    Finish();
  }
}

void ContentReceiver::Pump(std::uint32_t now, const SendPacket& send) {
  if (state_ != State::Announcing && state_ != State::Receiving) return;
  // The time-out runs from the first Pump, not from construction.
  if (!clockStarted_) {
    clockStarted_ = true;
    lastProgress_ = now;
  }
  // An offer the session could not read (too large a file, too long a name)
  // never comes: the set-up is given up as a silent transfer is.
  if (now - lastProgress_ > tuning_.stallMs)
    return Fail(std::string(state_ == State::Announcing ? "the host did not announce all its files in "
                                                         : "the host sent nothing for ") +
                std::to_string(tuning_.stallMs / 1000) + " s");
  if (state_ != State::Receiving) return;
  // Retries do not count as progress; only a new offer or a new chunk puts off the time-out.
  for (Asked& a : asked_) {
    if (now - a.at < tuning_.retryMs) continue;
    a.at = now;
    send(ContentRequest{setup_.match, a.index, a.offset});
  }
  while (asked_.size() < tuning_.window && nextFile_ < files_.size()) {
    File& f = files_[nextFile_];
    // Files already stored from the game folder have an empty list and are passed over here.
    if (nextChunk_ >= f.got.size()) {
      ++nextFile_;
      nextChunk_ = 0;
      continue;
    }
    if (f.got[nextChunk_] == 0) {
      f.got[nextChunk_] = 1;
      const Asked a{static_cast<std::uint16_t>(nextFile_), static_cast<std::uint32_t>(nextChunk_ * kMaxChunk), now};
      asked_.push_back(a);
      send(ContentRequest{setup_.match, a.index, a.offset});
    }
    ++nextChunk_;
  }
}

}  // namespace hk::net
