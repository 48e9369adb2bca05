// The content cache: names a peer chooses never leave the cache folder, a
// session never receives more than its limit, nothing there is ever
// replaced, and an unfinished transfer leaves nothing behind.
#include "net/content_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "temp_dir.h"

namespace hk::net {
namespace {
namespace fs = std::filesystem;

// No terminating zero is added, so "map bytes" gives 9 bytes; the byte totals checked below count
// on that.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty string, so
// comparing with a text that is not empty also proves the file exists.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ContentCacheNames, RefusesNamesThatLeaveTheFolder) {
  struct Case {
    // A std::string, not a char pointer, because one name holds a zero byte: as a plain literal it
    // would end after "a" and be an ordinary name.
    std::string name;
    const char* says;
  };
  // Some names break several rules, and the expected text fixes which one is reported: 241 letters
  // are too long both as a part and as a whole, and the whole is named. "..hidden" counts as
  // hidden, so the '..' rule is for a part that is exactly two dots. The last name but the hidden
  // ones has nine folders, one too many.
  const Case cases[] = {
      {"", "empty file name"},
      {"/etc/passwd", "absolute"},
      {"\\Data\\pic.bmp", "absolute"},
      {"C:\\game\\map.hmf", "drive letter"},
      {"c:map.hmf", "drive letter"},
      {"..", "'..'"},
      {"../settings.ini", "'..'"},
      {"Maps/../../x", "'..'"},
      {"Maps\\..\\..\\x", "'..'"},
      {"Data\\..", "'..'"},
      {"./map.hmf", "'.'"},
      {"Maps//a.hmf", "empty part"},
      {"Maps/", "empty part"},
      {"Maps\\", "empty part"},
      {"Maps\\\\a", "empty part"},
      {"a\nb", "control character"},
      {"a\rb", "control character"},
      {std::string("a\0b", 3), "control character"},
      {"a\x7f", "control character"},
      {"\x1b[2Jmap", "control character"},
      {std::string(241, 'a'), "longer than 240"},
      {std::string(101, 'a'), "part of file name longer than 100"},
      {"a/b/c/d/e/f/g/h/i/j", "more than 8 folders deep"},
      // Hidden names: the cache's own private folders among them.
      {".partial-1-0/set/Maps/a.hmf", "hidden name"},
      {"Maps/.a.hmf", "hidden name"},
      {"..hidden", "hidden name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(ContentCache::CheckName(c.name, error).has_value());
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // The refused name came from a peer and the message may reach a terminal, where "\x1b[2J"
    // would clear the screen. The cast matters where char is signed: UTF-8 bytes would otherwise
    // be negative and fail the check.
    for (char ch : error) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "the message quotes a control character";
  }
}

TEST(ContentCacheNames, AcceptsPlainNamesWithEitherSeparator) {
  struct Case {
    const char* name;
    const char* clean;
  };
  // The cleaned name has forward slashes whichever separator came in. The fourth name stands right
  // at the limit with eight folders above the file, and the last shows that bytes outside ASCII
  // are accepted.
  const Case cases[] = {
      {"Maps/Arena.hmf", "Maps/Arena.hmf"},
      {"Data\\Back Ground.jpg", "Data/Back Ground.jpg"},
      {"Models\\Model.mdl", "Models/Model.mdl"},
      {"a/b/c/d/e/f/g/h/file", "a/b/c/d/e/f/g/h/file"},
      {"Карта.hmf", "Карта.hmf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto clean = ContentCache::CheckName(c.name, error);
    ASSERT_TRUE(clean.has_value()) << error;
    EXPECT_EQ(*clean, c.clean);
  }
}

// Follows a set through its life: Begin opens a transfer, AddFile fills it, and Commit gives the
// folder named by the set's hash. Equal sets must end in the same folder, different ones apart.
TEST(ContentCache, StoresASetUnderItsHashAndReusesIt) {
  test::TempDir dir;
  ContentCache cache(dir.path() / "net");
  std::string error;
  auto t = cache.Begin(error);
  ASSERT_TRUE(t.has_value()) << error;
  ASSERT_TRUE(t->AddFile("Maps\\Duel.hmf", Bytes("map bytes"), error)) << error;
  ASSERT_TRUE(t->AddFile("Data/Sky.jpg", Bytes("picture"), error)) << error;
  const auto folder = t->Commit(error);
  ASSERT_TRUE(folder.has_value()) << error;
  EXPECT_EQ(folder->parent_path(), dir.path() / "net");
  // Sixteen characters are a 64-bit number in hexadecimal; a later test reads the name back that
  // way to call Touch.
  EXPECT_EQ(folder->filename().string().size(), 16u);
  EXPECT_EQ(Read(*folder / "Maps/Duel.hmf"), "map bytes");
  EXPECT_EQ(Read(*folder / "Data/Sky.jpg"), "picture");
  // Only the set is left: no private folder, no temporary file.
  const std::string hash = folder->filename().string();
  EXPECT_EQ(test::Listing(dir.path() / "net"),
            (std::vector<std::string>{hash, hash + "/Data", hash + "/Data/Sky.jpg", hash + "/Maps",
                                      hash + "/Maps/Duel.hmf"}));
  // 9 bytes of map and 7 of picture; names do not count.
  EXPECT_EQ(cache.received_bytes(), 16u);

  // The same set again (in another order) finds the same folder, untouched.
  const auto before = fs::last_write_time(*folder / "Maps/Duel.hmf");
  // The map's name now has a forward slash where the first set had a backslash, so the hash must
  // rest on the cleaned names and not on the order or spelling in which they came.
  auto again = cache.Begin(error);
  ASSERT_TRUE(again.has_value()) << error;
  ASSERT_TRUE(again->AddFile("Data/Sky.jpg", Bytes("picture"), error)) << error;
  ASSERT_TRUE(again->AddFile("Maps/Duel.hmf", Bytes("map bytes"), error)) << error;
  // Both sides are optionals, and folder is known to hold a value, so a failed commit cannot pass
  // as equal.
  EXPECT_EQ(again->Commit(error), folder);
  EXPECT_EQ(fs::last_write_time(*folder / "Maps/Duel.hmf"), before);

  // Different content goes to a different folder.
  auto other = cache.Begin(error);
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE(other->AddFile("Maps/Duel.hmf", Bytes("other map"), error)) << error;
  const auto other_folder = other->Commit(error);
  ASSERT_TRUE(other_folder.has_value()) << error;
  EXPECT_NE(*other_folder, *folder);
  EXPECT_EQ(Read(*folder / "Maps/Duel.hmf"), "map bytes");
}

// Whatever sits in the folder a set's hash names is never replaced: a set
// whose folder holds anything but exactly its files is refused.
TEST(ContentCache, NeverOverwritesWhatIsThere) {
  test::TempDir dir;
  const fs::path root = dir.path() / "net";
  std::string error;
  // A first commit is made only to learn which folder the set {a.hmf: "one"} hashes to. The cases
  // then fill that very folder themselves before the same set is sent again.
  fs::path folder;
  {
    ContentCache cache(root);
    auto t = cache.Begin(error);
    ASSERT_TRUE(t->AddFile("a.hmf", Bytes("one"), error));
    folder = *t->Commit(error);
  }
  struct Case {
    const char* what;
    void (*tamper)(const fs::path&);
  };
  const Case cases[] = {
      {"changed bytes", [](const fs::path& f) { std::ofstream(f / "a.hmf") << "two"; }},
      {"a file more", [](const fs::path& f) { std::ofstream(f / "b.txt") << "mine"; }},
      {"a link in place of the file",
       [](const fs::path& f) {
         // A link cannot be created under a name already taken, so the file has to go first.
         fs::remove(f / "a.hmf");
         fs::create_symlink("/etc/hostname", f / "a.hmf");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the folder an honest commit would have left, so the tampering is the
    // only reason for a refusal.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The unnamed stream closes at the end of the statement, so the bytes are written before
    // tamper runs.
    std::ofstream(folder / "a.hmf") << "one";
    c.tamper(folder);
    const auto listing = test::Listing(folder);
    ContentCache cache(root);
    auto t = cache.Begin(error);
    ASSERT_TRUE(t->AddFile("a.hmf", Bytes("one"), error));
    // Cleared so that the text checked below can only come from Commit.
    error.clear();
    EXPECT_FALSE(t->Commit(error).has_value());
    EXPECT_NE(error.find("holds other files"), std::string::npos) << error;
    EXPECT_EQ(test::Listing(folder), listing);
    // The one entry more is the set's own folder: with changed bytes, for instance, the folder
    // lists 1 path and the root 2.
    EXPECT_EQ(test::Listing(root).size(), listing.size() + 1);   // no private folder left
  }
}

// A refused file must not spoil the transfer: after four refusals the same transfer still commits,
// holding just the first file with its first content.
TEST(ContentCache, RefusesFilesInASetThatClash) {
  test::TempDir dir;
  ContentCache cache(dir.path());
  std::string error;
  auto t = cache.Begin(error);
  ASSERT_TRUE(t->AddFile("Data/pic.bmp", Bytes("x"), error));
  struct Case {
    const char* name;
    const char* says;
  };
  // The second name equals the first once cleaned. "Data" is already a folder here and cannot be a
  // file as well, and "Data/pic.bmp" is a file and cannot hold another.
  const Case cases[] = {
      {"Data/pic.bmp", "sent twice"},
      {"Data\\pic.bmp", "sent twice"},
      {"Data", "clashes with"},
      {"Data/pic.bmp/inner", "clashes with"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(t->AddFile(c.name, Bytes("y"), error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  const auto folder = t->Commit(error);
  ASSERT_TRUE(folder.has_value()) << error;
  EXPECT_EQ(test::Listing(*folder), (std::vector<std::string>{"Data", "Data/pic.bmp"}));
  EXPECT_EQ(Read(*folder / "Data/pic.bmp"), "x");
}

TEST(ContentCache, ASessionReceivesAtMostItsLimit) {
  EXPECT_EQ(ContentCache::kSessionLimitBytes, 16u * 1024 * 1024);
  test::TempDir dir;
  ContentCache cache(dir.path(), 1000);
  std::string error;
  auto first = cache.Begin(error);
  ASSERT_TRUE(first->AddFile("a", std::vector<std::uint8_t>(600), error)) << error;
  // 600 + 401 is one byte past 1000. The refused bytes are not counted, or the 400 that follow
  // would not fit.
  EXPECT_FALSE(first->AddFile("b", std::vector<std::uint8_t>(401), error));
  EXPECT_NE(error.find("past its limit of 1000 bytes"), std::string::npos) << error;
  ASSERT_TRUE(first->AddFile("b", std::vector<std::uint8_t>(400), error)) << error;
  ASSERT_TRUE(first->Commit(error).has_value()) << error;
  // The limit is the session's, across sets.
  auto second = cache.Begin(error);
  // The first set used up all 1000 bytes, so a single byte is too many while an empty file still
  // fits.
  EXPECT_FALSE(second->AddFile("c", std::vector<std::uint8_t>(1), error));
  EXPECT_TRUE(second->AddFile("d", {}, error)) << error;
  EXPECT_EQ(cache.received_bytes(), 1000u);

  // The real limit, with a file of exactly the limit and one byte more.
  ContentCache full(dir.path() / "full");
  auto t = full.Begin(error);
  EXPECT_FALSE(t->AddFile("big", std::vector<std::uint8_t>(ContentCache::kSessionLimitBytes + 1), error));
  EXPECT_TRUE(t->AddFile("big", std::vector<std::uint8_t>(ContentCache::kSessionLimitBytes), error)) << error;
}

// Commits one set of a file of `size` bytes named `name`; its folder.
fs::path CommitSet(ContentCache& cache, const std::string& name, std::size_t size) {
  std::string error;
  auto t = cache.Begin(error);
  // The bytes repeat the name's first letter, so sets with different names differ in content too.
  EXPECT_TRUE(t->AddFile(name, std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(name[0])), error)) << error;
  auto folder = t->Commit(error);
  EXPECT_TRUE(folder.has_value()) << error;
  // An ASSERT cannot be used in a function that returns a value, so a failed commit is recorded as
  // a failure and gives an empty path.
  return folder.value_or(fs::path());
}

TEST(ContentCache, HoldsAtMostItsTotalTheSetsUsedLongestAgoGoFirst) {
  EXPECT_EQ(ContentCache::kTotalLimitBytes, 256u * 1024 * 1024);
  test::TempDir dir;
  // A total of 1000 bytes; sets of 300 bytes each.
  ContentCache cache(dir.path(), 1u << 20, 1000);
  const fs::path a = CommitSet(cache, "a", 300), b = CommitSet(cache, "b", 300), c = CommitSet(cache, "c", 300);
  // Made in the order a, b, c; then a is used again, so b is the oldest.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // The times are set by hand because commits made moments apart might not be told apart by the
  // clock. All three lie an hour or more back, so the Touch below makes a the newest.
  fs::last_write_time(a, past - std::chrono::minutes(2));
  fs::last_write_time(b, past - std::chrono::minutes(1));
  fs::last_write_time(c, past);
  cache.Touch(std::stoull(a.filename().string(), nullptr, 16));
  EXPECT_EQ(cache.SetBytes(), 900u);
  std::string error;
  // 900 + 300 is over 1000; without b it is 600 + 300, which fits, so removal must stop there.
  ASSERT_TRUE(cache.MakeRoom(300, error)) << error;
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(c));
  EXPECT_EQ(cache.SetBytes(), 600u);
  // Room for 701: c goes too, then a, the one used last.
  ASSERT_TRUE(cache.MakeRoom(701, error)) << error;
  EXPECT_FALSE(fs::exists(c));
  EXPECT_FALSE(fs::exists(a));
  // More than the whole cache may hold: refused, nothing removed for it.
  CommitSet(cache, "d", 300);
  EXPECT_FALSE(cache.MakeRoom(1001, error));
  EXPECT_NE(error.find("1000 bytes"), std::string::npos) << error;
  EXPECT_EQ(cache.SetBytes(), 300u);
}

TEST(ContentCache, RemovesOnlyItsOwnSetFolders) {
  test::TempDir dir;
  ContentCache cache(dir.path() / "net");
  const fs::path set = CommitSet(cache, "m", 10);
  fs::create_directories(dir.path() / "other");
  EXPECT_FALSE(cache.RemoveSet(dir.path() / "other"));
  EXPECT_FALSE(cache.RemoveSet(dir.path() / "net"));
  // This path begins with a real set's folder but leads out of the cache, so comparing the
  // beginning of the text would not be enough.
  EXPECT_FALSE(cache.RemoveSet(set / ".." / ".." / "other"));
  EXPECT_TRUE(fs::exists(dir.path() / "other"));
  // The real set must still go, which shows that the refusals above do not come from refusing
  // everything.
  EXPECT_TRUE(cache.RemoveSet(set));
  EXPECT_FALSE(fs::exists(set));
}

TEST(ContentCache, AnUnfinishedTransferLeavesNothing) {
  test::TempDir dir;
  std::string error;
  {
    ContentCache cache(dir.path());
    // Declared after the cache, the transfer is destroyed before it, so its cleanup runs while the
    // cache still exists.
    auto t = cache.Begin(error);
    ASSERT_TRUE(t->AddFile("Maps/half.hmf", Bytes("half"), error));
    // The file is already on disk during the transfer, so the empty folder found afterwards is the
    // work of the cleanup.
    EXPECT_FALSE(test::Listing(dir.path()).empty());
  }   // the transfer is dropped before Commit
  EXPECT_TRUE(test::Listing(dir.path()).empty());
  {
    ContentCache cache(dir.path());
    auto t = cache.Begin(error);
    // A commit without files is refused, and it too must leave no private folder.
    EXPECT_FALSE(t->Commit(error).has_value());
    EXPECT_NE(error.find("no files"), std::string::npos);
  }
  EXPECT_TRUE(test::Listing(dir.path()).empty());
  // The private folder of a session that died (no such process) is removed
  // when the next session opens the cache.
  fs::create_directories(dir.path() / ".partial-999999999-0/set/Maps");
  // The first number in the folder's name is the process that made it. Linux process numbers go no
  // higher than 4194304, so this one cannot belong to a running process.
  std::ofstream(dir.path() / ".partial-999999999-0/set/Maps/cut.hmf") << "cut";
  // Opening the cache is enough to clear the leftovers; no transfer is begun.
  ContentCache next(dir.path());
  EXPECT_TRUE(test::Listing(dir.path()).empty());
}

TEST(ContentCache, RootFollowsTheCacheFolderOfTheUser) {
  struct Case {
    const char* xdg;   // nullptr: unset
    const char* home;
    const char* root;  // "" when there is none
  };
  // XDG_CACHE_HOME counts only as an absolute path: unset, empty or relative, it gives way to
  // .cache under HOME. HOME must be absolute too, or there is no root and an error is set.
  const Case cases[] = {
      {"/tmp/xdgcache", "/home/pilot", "/tmp/xdgcache/hoverkin/net"},
      {nullptr, "/home/pilot", "/home/pilot/.cache/hoverkin/net"},
      {"", "/home/pilot", "/home/pilot/.cache/hoverkin/net"},
      {"relative/cache", "/home/pilot", "/home/pilot/.cache/hoverkin/net"},
      {nullptr, nullptr, ""},
      {"relative", "also-relative", ""},
  };
  const char* saved_xdg = getenv("XDG_CACHE_HOME");
  const char* saved_home = getenv("HOME");
  // The values are copied before the loop because setenv and unsetenv may invalidate what getenv
  // returned. After that the pointers only tell whether a variable was set at all.
  const std::string keep_xdg = saved_xdg ? saved_xdg : "", keep_home = saved_home ? saved_home : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    c.xdg ? setenv("XDG_CACHE_HOME", c.xdg, 1) : unsetenv("XDG_CACHE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    std::string error;
    EXPECT_EQ(ContentCache::DefaultRoot(error).string(), c.root);
    EXPECT_EQ(error.empty(), c.root[0] != '\0');
  }
  // The environment belongs to the whole process, so later tests would see what the last case
  // left. The loop uses EXPECT and not ASSERT, so this is reached after a failed case too.
  saved_xdg ? setenv("XDG_CACHE_HOME", keep_xdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  saved_home ? setenv("HOME", keep_home.c_str(), 1) : unsetenv("HOME");
}

TEST(ContentCache, RefusesARootInsideTheGameFolder) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "game/Maps");
  fs::create_directories(dir.path() / "cache");
  fs::create_directory_symlink(dir.path() / "game", dir.path() / "cache/into-game");
  struct Case {
    fs::path root;
    bool outside;
  };
  // The comparison goes by whole path parts, so "gameplus" is outside although it begins with
  // "game". Dots and links are followed first, which puts the last two inside the game. The first
  // root does not exist yet and must still be judged.
  const Case cases[] = {
      {dir.path() / "cache/hoverkin/net", true},
      {dir.path() / "gameplus/net", true},
      {dir.path() / "game", false},
      {dir.path() / "game/Maps/net", false},
      {dir.path() / "cache/../game/net", false},
      {dir.path() / "cache/into-game/net", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root.string());
    std::string error;
    EXPECT_EQ(ContentCache::RootOutsideGame(c.root, dir.path() / "game", error), c.outside);
    // An error text is given exactly when the root is refused.
    EXPECT_EQ(error.empty(), c.outside) << error;
  }
}

}  // namespace
}  // namespace hk::net
