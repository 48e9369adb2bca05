// The transfer of a match's content: over a path that loses, duplicates and
// reorders packets the joiner ends with exactly the host's files in one cache
// folder; a later session reuses it without a byte sent; a host that lies
// about a name, a file's bytes or their size, or sends more than a session
// may receive, is refused with nothing left in the cache; and a transfer cut
// short leaves nothing behind.
#include "net/content_transfer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "net/simulated_network.h"
#include "temp_dir.h"

namespace hk::net {
namespace {
namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<std::uint8_t>>;
using State = ContentReceiver::State;
using Source = ContentReceiver::Source;

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// A map, a model's file and picture, a background of exactly two chunks and
// an empty file.
Files HostFiles() {
  return {{"Maps/Big.hmf", Pattern(5000, 1)},
          {"Models/PLeft/A/Model.mdl", Pattern(300, 2)},
          {"Models/PLeft/A/Model.bmp", Pattern(3000, 3)},
          {"Data/Bkg/2.jpg", Pattern(2 * kMaxChunk, 4)},
          {"Data/Texture/1/0.bmp", {}}};
}

std::vector<std::uint8_t> Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One session's set-up between a host serving `files` and a joiner holding
// `local` of them itself, the chunks travelling over `path`.
struct Session {
  Session(const Files& files, const Files& local, ContentCache* cache, const ImpairmentSettings& path = {},
          ContentReceiver::Tuning tuning = {})
      : server(7, files), network(path) {
    server.Announce(setup);
    setup.match = 7;
    receiver = std::make_unique<ContentReceiver>(
        setup,
        [local](const ContentFile& f) -> std::optional<std::vector<std::uint8_t>> {
          const auto it = local.find(f.name);
          if (it == local.end() || IdOf(it->second).hash != f.id.hash) return std::nullopt;
          return it->second;
        },
        [this, cache](std::string& error) -> ContentCache* {
          ++cacheAsked;
          if (!cache) error = "no cache";
          return cache;
        },
        tuning);
  }

  // The offers come on the reliable channel, as the set-up does.
  void Announce() {
    for (const ContentOffer& o : server.Offers()) receiver->Offer(o, now());
  }
  std::uint32_t now() const { return static_cast<std::uint32_t>(network.now_ms()); }

  static void Put(DatagramLink& link, const Packet& p) {
    const std::vector<std::uint8_t> bytes = EncodePacket(p);
    link.Send(bytes.data(), bytes.size());
  }

  // Passes every 5 ms until the receiver is done, has failed, `until` says
  // so or 30 s have passed.
  void Run(const std::function<bool()>& until = [] { return false; }) {
    std::vector<std::uint8_t> bytes;
    while (receiver && receiver->state() != State::Done && receiver->state() != State::Failed && !until() &&
           network.now_ms() < 30000) {
      receiver->Pump(now(), [&](const Packet& p) {
        ++requests;
        Put(network.b(), p);
      });
      while (network.a().Receive(bytes)) {
        const Decoded d = DecodePacket(bytes.data(), bytes.size());
        ASSERT_TRUE(d.packet);
        if (answering) server.Request(std::get<ContentRequest>(*d.packet), now());
      }
      server.Pump([&](const Packet& p) { Put(network.a(), lie ? lie(std::get<ContentChunk>(p)) : p); }, 64);
      while (network.b().Receive(bytes)) {
        const Decoded d = DecodePacket(bytes.data(), bytes.size());
        ASSERT_TRUE(d.packet);
        receiver->Chunk(std::get<ContentChunk>(*d.packet), now());
      }
      network.Advance(5);
    }
  }

  Setup setup;
  ContentServer server;
  SimulatedNetwork network;
  std::unique_ptr<ContentReceiver> receiver;
  std::function<ContentChunk(ContentChunk)> lie;
  bool answering = true;
  int requests = 0, cacheAsked = 0;
};

TEST(ContentTransfer, AChunkIsAnsweredOncePerWindowHoweverOftenItIsAsked) {
  ContentServer server(7, HostFiles());
  std::size_t sent = 0;
  const auto pump = [&] { sent += server.Pump([](const Packet&) {}, 1u << 20); };
  // A flood of the same request within the window: one answer.
  for (std::uint32_t t = 0; t < 1000; ++t) server.Request(ContentRequest{7, 0, kMaxChunk}, 100 + t % 300);
  pump();
  EXPECT_EQ(sent, 1u);
  EXPECT_EQ(server.RequestsIgnored(), 999u);
  EXPECT_EQ(server.BytesSent(), kMaxChunk);
  // Asked again once the window has passed (a joiner's honest retry): answered.
  server.Request(ContentRequest{7, 0, kMaxChunk}, 100 + ContentServer::kAnswerWindowMs);
  server.Request(ContentRequest{7, 0, 0}, 100);
  pump();
  EXPECT_EQ(sent, 3u);
}

TEST(ContentTransfer, ArrivesWholeOverABadPathAndIsReusedAfter) {
  test::TempDir dir;
  const Files files = HostFiles();
  // The joiner has the model's file, and another picture than the host's.
  const Files local = {{"Models/PLeft/A/Model.mdl", files.at("Models/PLeft/A/Model.mdl")},
                       {"Models/PLeft/A/Model.bmp", Pattern(3000, 9)}};
  ImpairmentSettings bad;
  bad.latency_ms = 20;
  bad.jitter_ms = 10;
  bad.loss = 0.2;
  bad.duplicate = 0.1;
  bad.reorder = 0.2;
  bad.seed = 5;
  fs::path folder;
  {
    ContentCache cache(dir.path());
    Session s(files, local, &cache, bad);
    s.Announce();
    s.Run();
    ASSERT_EQ(s.receiver->state(), State::Done) << s.receiver->Error();
    EXPECT_EQ(s.receiver->From(), Source::Transfer);
    EXPECT_EQ(s.receiver->BytesReceived(), 5000u + 3000u + 2 * kMaxChunk);   // each byte once, the local file not
    EXPECT_GT(s.network.counts(SimulatedNetwork::Side::A).packets_dropped, 0u);
    folder = s.receiver->Folder();
    EXPECT_EQ(folder, cache.SetFolder(s.server.SetHash()));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
      names.push_back(name);
      EXPECT_EQ(Read(folder / name), bytes) << name;
    }
    names.insert(names.end(), {"Data", "Data/Bkg", "Data/Texture", "Data/Texture/1", "Maps", "Models",
                               "Models/PLeft", "Models/PLeft/A"});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::Listing(folder), names);
    EXPECT_EQ(test::Listing(dir.path()).size(), names.size() + 1);   // the set's folder and nothing else
  }
  {
    // The next session finds the set by its hash: nothing asked for.
    ContentCache cache(dir.path());
    Session s(files, local, &cache);
    s.Announce();
    s.Run();
    ASSERT_EQ(s.receiver->state(), State::Done) << s.receiver->Error();
    EXPECT_EQ(s.receiver->From(), Source::Cache);
    EXPECT_EQ(s.receiver->Folder(), folder);
    EXPECT_EQ(s.requests, 0);
    EXPECT_EQ(s.server.BytesSent(), 0u);
  }
  {
    // A file changed in the cache since is not taken: the set is sent again
    // and, the folder holding other bytes, refused rather than replaced.
    std::ofstream(folder / "Maps/Big.hmf", std::ios::binary | std::ios::trunc) << "other";
    ContentCache cache(dir.path());
    Session s(files, local, &cache);
    s.Announce();
    s.Run();
    EXPECT_EQ(s.receiver->state(), State::Failed);
    EXPECT_NE(s.receiver->Error().find("holds other files"), std::string::npos) << s.receiver->Error();
    EXPECT_GT(s.requests, 0);
  }
}

TEST(ContentTransfer, AGameFolderHoldingEverythingNeedsNoCache) {
  const Files files = HostFiles();
  Session s(files, files, nullptr);
  s.Announce();
  s.Run();
  ASSERT_EQ(s.receiver->state(), State::Done) << s.receiver->Error();
  EXPECT_EQ(s.receiver->From(), Source::GameFolder);
  EXPECT_TRUE(s.receiver->Folder().empty());
  EXPECT_EQ(s.cacheAsked, 0);
  EXPECT_EQ(s.requests, 0);
}

struct Hostile {
  const char* name;
  std::function<void(Session&)> act;   // after the session is made, before it runs
  const char* says;
  std::uint64_t limit = ContentCache::kSessionLimitBytes;
};

ContentOffer With(Session& s, std::size_t index, const std::function<void(ContentOffer&)>& edit) {
  ContentOffer o = s.server.Offers()[index];
  edit(o);
  return o;
}

// Offers all but `index`, which comes as `edit` makes it.
void AnnounceEdited(Session& s, std::size_t index, const std::function<void(ContentOffer&)>& edit) {
  const std::vector<ContentOffer> offers = s.server.Offers();
  for (std::size_t i = 0; i < offers.size(); ++i) s.receiver->Offer(i == index ? With(s, i, edit) : offers[i], 0);
}

const Hostile kHostile[] = {
    {"name_leaving_the_cache", [](Session& s) { AnnounceEdited(s, 1, [](ContentOffer& o) { o.name = "../../x"; }); },
     "'..'"},
    {"absolute_name", [](Session& s) { AnnounceEdited(s, 0, [](ContentOffer& o) { o.name = "/etc/passwd"; }); },
     "absolute"},
    {"name_twice",
     [](Session& s) { AnnounceEdited(s, 0, [&](ContentOffer& o) { o.name = s.server.Offers()[1].name; }); },
     "twice"},
    {"bytes_not_as_announced",
     [](Session& s) { AnnounceEdited(s, 0, [](ContentOffer& o) { o.id.hash ^= 1; }); }, "not the one it announced"},
    {"more_bytes_than_announced",
     [](Session& s) {
       s.Announce();
       s.lie = [](ContentChunk c) {
         c.bytes.push_back(0);
         return c;
       };
     },
     "bytes where its file"},
    {"chunk_outside_the_file",
     [](Session& s) {
       s.Announce();
       s.lie = [](ContentChunk c) {
         c.offset += 64 * kMaxChunk;
         return c;
       };
     },
     "outside its file"},
    {"chunk_of_no_file",
     [](Session& s) {
       s.Announce();
       s.lie = [](ContentChunk c) {
         c.index = 200;
         return c;
       };
     },
     "no file it announced"},
    {"more_than_a_session_may_receive", [](Session& s) { s.Announce(); }, "bytes a session may receive", 10000},
    {"announcement_cut_short",
     [](Session& s) {
       const std::vector<ContentOffer> offers = s.server.Offers();
       for (std::size_t i = 1; i < offers.size(); ++i) s.receiver->Offer(offers[i], 0);
     },
     "did not announce all its files"},
    {"silence", [](Session& s) {
       s.Announce();
       s.answering = false;
     },
     "sent nothing"},
};

class ContentTransferHostile : public testing::TestWithParam<Hostile> {};

TEST_P(ContentTransferHostile, IsRefusedAndLeavesNothing) {
  test::TempDir dir;
  ContentCache cache(dir.path() / "net", GetParam().limit);
  Session s(HostFiles(), {}, &cache);
  GetParam().act(s);
  s.Run();
  EXPECT_EQ(s.receiver->state(), State::Failed);
  EXPECT_NE(s.receiver->Error().find(GetParam().says), std::string::npos) << s.receiver->Error();
  EXPECT_TRUE(test::Listing(dir.path() / "net").empty());
  EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"net"});
}

INSTANTIATE_TEST_SUITE_P(Hosts, ContentTransferHostile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

TEST(ContentTransfer, CutShortLeavesNothingAndTheNextOneArrives) {
  test::TempDir dir;
  ContentCache cache(dir.path());
  ImpairmentSettings slow;
  slow.latency_ms = 30;
  ContentReceiver::Tuning narrow;
  narrow.window = 2;
  Session s(HostFiles(), {}, &cache, slow, narrow);
  s.Announce();
  // Part of the set has been written, part has not come.
  s.Run([&] { return s.receiver->BytesReceived() >= 6000; });
  ASSERT_EQ(s.receiver->state(), State::Receiving);
  ASSERT_FALSE(test::Listing(dir.path()).empty());
  s.receiver.reset();   // the host went away
  EXPECT_TRUE(test::Listing(dir.path()).empty());

  Session again(HostFiles(), {}, &cache, slow);
  again.Announce();
  again.Run();
  ASSERT_EQ(again.receiver->state(), State::Done) << again.receiver->Error();
  EXPECT_EQ(again.receiver->From(), Source::Transfer);
}

}  // namespace
}  // namespace hk::net
