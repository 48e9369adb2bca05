// Files made to hurt the game, each built small here: it is refused with a
// message naming the file within a second and without taking much memory, and
// the menu comes back, ready for the next match.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "runtime/input/key_codes.h"
#include "fixture_game.h"
#include "platform/headless/headless_platform.h"

namespace hk {
namespace {

namespace fs = std::filesystem;

// The game on the headless back end in a folder written by the test; the
// folder may lie below other folders (any name the system allows).
class Game {
 public:
  explicit Game(const fs::path& folder) : folder_(folder) {
    test::WriteGameFolder(folder_);
    platform.SetCurrentDirectoryOverride(folder_.string());
    form = std::make_unique<TfrmDD>(platform);
    RunHandler(*form, [&] { form->FormCreate(); });
    form->FormActivate();
  }
  void Pass() {
    platform.AdvanceTick(31);
    RunHandler(*form, [&] {
      bool done = false;
      form->ApplicationEvents1Idle(done);
    });
  }
  void ClickGameButton() {
    form->MenuCursor.X = 260;
    form->MenuCursor.Y = 280;
    platform.SetMouseButton(0, true);
    Pass();
    platform.SetMouseButton(0, false);
  }

  fs::path folder_;
  HeadlessPlatform platform;
  std::unique_ptr<TfrmDD> form;
};

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void PutLe(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Write(const fs::path& file, const std::string& bytes) {
  test::WriteBytes(file, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// A file of `size` bytes that begins with `start` and holds no data blocks
// after it, so it costs no disk.
void WriteSparse(const fs::path& file, const std::string& start, off_t size) {
  Write(file, start);
  ASSERT_EQ(::truncate(file.c_str(), size), 0);
}

// The 25 bytes that once took 17 GB: a core header claiming 57120 x 53008
// pixels, cut inside its bit count.
std::string CutCoreHeaderBitmap() {
  std::string b = "BM";
  PutLe(b, 25, 4);
  PutLe(b, 0, 4);
  PutLe(b, 26, 4);
  PutLe(b, 12, 4);
  PutLe(b, 57120, 2);
  PutLe(b, 53008, 2);
  PutLe(b, 1, 2);
  b.push_back(8);
  return b;
}

std::string ModelText() { return "Test chopper\r\n1\r\n3\r\n1000\r\n5\r\n5\r\nframes\r\n24\r\n12\r\n4\r\n"; }

struct HostileCase {
  const char* name;
  const char* file;  // below the game folder
  std::function<void(const fs::path&)> make;
  const char* said;  // part of the message
};

TEST(HostileFiles, EachIsRefusedNamingItsFileAndTheMenuComesBack) {
  const std::vector<HostileCase> cases = {
      {"a 25-byte bitmap claiming 57120 x 53008 pixels", "Data/Lives1.bmp",
       [](const fs::path& f) { Write(f, CutCoreHeaderBitmap()); }, "ends inside"},
      {"a map that is a named pipe", "Maps/FuelFight.hmf",
       [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "named pipe"},
      {"a model that is a named pipe", "Models/PLeft/LALW_1/Model.mdl",
       [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "named pipe"},
      {"a model linked to /dev/zero", "Models/PLeft/LALW_1/Model.mdl",
       [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "device"},
      {"a 200 MB model", "Models/PLeft/LALW_1/Model.mdl",
       [](const fs::path& f) { WriteSparse(f, ModelText(), 200 << 20); }, "209715200 bytes long"},
      {"a map longer than any map can be", "Maps/FuelFight.hmf",
       [](const fs::path& f) { WriteSparse(f, std::string(28, '\0'), 3 << 20); }, "bytes long"},
      {"a sound that is a named pipe", "Sound/expl.wav",
       [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "named pipe"},
      {"a picture that is a named pipe", "Data/Lives1.bmp",
       [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "named pipe"},
      {"a background that is a named pipe", "Data/Bkg/1.jpg",
       [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "named pipe"},
      {"a background in a thousand scans", "Data/Bkg/1.jpg",
       [](const fs::path& f) { test::WriteBytes(f, test::ProgressiveJpegBytes(2048, 2048, 1, 1000)); },
       "would take too long to decode"},
      {"two bytes of RLE claiming 16384 x 4096 pixels", "Data/Lives1.bmp",
       [](const fs::path& f) {
         std::string b = "BM";
         for (std::uint32_t v : {64u, 0u, 62u, 40u, 16384u, 4096u}) PutLe(b, v, 4);
         PutLe(b, 1, 2);
         PutLe(b, 8, 2);
         for (std::uint32_t v : {1u, 2u, 0u, 0u, 2u, 0u, 0u, 0xFFFFFFu}) PutLe(b, v, 4);
         Write(f, b + std::string("\0\1", 2));
       },
       "2 bytes of RLE data are too few"},
      {"a 200 MB sound", "Sound/expl.wav",
       [](const fs::path& f) {
         const std::vector<std::uint8_t> head = test::RiffFile(
             {test::FmtChunk(WAVE_FORMAT_PCM, 1, 22050, 16), {"data", std::vector<std::uint8_t>(4, 0)}});
         WriteSparse(f, std::string(head.begin(), head.end()), 200 << 20);
       },
       "209715200 bytes long"},
      {"a 200 KB track list without a line break", "Music/Songs.num",
       [](const fs::path& f) { Write(f, std::string(200 << 10, '7') + "x"); }, "7777..."},
  };
  for (const HostileCase& c : cases) {
    test::TempDir dir;
    Game g(dir.path());
    const fs::path file = dir.path() / c.file;
    fs::remove(file);
    c.make(file);
    if (HasFailure()) return;

    const long peakBefore = PeakKilobytes();
    const auto started = std::chrono::steady_clock::now();
    g.ClickGameButton();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(PeakKilobytes() - peakBefore, 200 * 1024) << c.name;

    ASSERT_EQ(g.platform.errors.size(), 1u) << c.name;
    const std::string& error = g.platform.errors[0];
    EXPECT_NE(error.find(file.string()), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.name << ": " << error;
    EXPECT_LT(error.size(), 400u) << c.name << ": a bad line is quoted only in part";
    // The track list is read once the match has loaded: it runs without
    // music. Everything else keeps the menu.
    const bool musicOnly = std::string(c.file) == "Music/Songs.num";
    EXPECT_EQ(g.form->InGame, musicOnly) << c.name;
    EXPECT_EQ(g.form->InMenu, !musicOnly) << c.name;
    fs::remove(file);
    test::WriteGameFolder(dir.path());
    if (musicOnly) {
      RunHandler(*g.form, [&] { g.form->FormKeyDown(VK_ESCAPE, {}); });
      g.Pass();
    }
    const std::uint32_t flips = g.form->FlipCount;
    g.Pass();
    EXPECT_TRUE(g.form->InMenu) << c.name;
    EXPECT_EQ(g.form->FlipCount, flips + 1) << c.name << ": the menu is drawn again";

    // The file put right, the next match starts.
    g.platform.errors.clear();
    const auto goodStarted = std::chrono::steady_clock::now();
    g.ClickGameButton();
    // The refusal costs less than a second on top of what a whole match
    // start takes on this machine (slow under a sanitizer).
    EXPECT_LT(took, std::chrono::steady_clock::now() - goodStarted + std::chrono::seconds(1)) << c.name;
    EXPECT_TRUE(g.platform.errors.empty()) << c.name << ": " << (g.platform.errors.empty() ? "" : g.platform.errors[0]);
    EXPECT_TRUE(g.form->InGame) << c.name;
  }
}

// Only the game's own relative paths are written with backslashes; a folder
// of the system may have one in its name.
TEST(HostileFiles, AGameFolderWithABackslashInItsPathFindsItsFiles) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "back\\slash" / "game";
  Game g(folder);
  EXPECT_TRUE(g.platform.errors.empty()) << g.platform.errors[0];
  g.ClickGameButton();
  EXPECT_TRUE(g.platform.errors.empty()) << g.platform.errors[0];
  EXPECT_TRUE(g.form->InGame);
  RunHandler(*g.form, [&] { g.form->FormKeyDown(VK_ESCAPE, {}); });
  g.Pass();
  ASSERT_TRUE(g.form->InMenu);

  // An error names the file where it really is.
  fs::remove(folder / "Sound" / "gun.wav");
  g.ClickGameButton();
  ASSERT_EQ(g.platform.errors.size(), 1u);
  EXPECT_NE(g.platform.errors[0].find((folder / "Sound" / "gun.wav").string()), std::string::npos)
      << g.platform.errors[0];
}

}  // namespace
}  // namespace hk
