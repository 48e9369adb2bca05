// Inputs the fuzzers once broke the game with (fuzz/regressions/), each read
// again by the reader it broke: it loads, or its error names the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/playlist.h"
#include "audio/wave_file.h"
#include "data/map_file.h"
#include "data/model_file.h"
#include "runtime/video/image_loading.h"
#include "runtime/sound/sound_device.h"
#include "fixture_game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/recording_music_player.h"
#include "script.h"
#include "sim_support.h"

namespace hk {
namespace {

namespace fs = std::filesystem;

const fs::path kRegressions = fs::path(HK_SOURCE_DIR) / "fuzz" / "regressions";

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The error a reader raises, or nothing when it loads.
std::optional<std::string> ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::runtime_error& e) {
    return std::string(e.what());  // as the error box gets it: up to a NUL
  }
  return std::nullopt;
}

// Each reader as its fuzz target drives it. Returns the file its error must
// name.
using Reader = std::function<std::string(const fs::path& fixture, test::TempDir& scratch)>;

const std::map<std::string, Reader>& Readers() {
  static const std::map<std::string, Reader> readers = {
      {"bitmap",
       [](const fs::path& f, test::TempDir&) {
         const TBitmap bitmap = LoadBitmapFile(f.string());
         TSurface surface(bitmap.Width(), bitmap.Height());
         CopyBitmapToSurface(&surface, &bitmap, 0, 0, 0, 0);
         SetSurfaceColorKey(surface, RGB(255, 255, 255));
         return f.string();
       }},
      {"jpeg",
       [](const fs::path& f, test::TempDir&) {
         LoadJpegPicture(f.string(), 640, 440);
         return f.string();
       }},
      {"map_file",
       [](const fs::path& f, test::TempDir&) {
         TMapReader map;
         map.Open(f.string());
         map.ReadHeader();
         const std::int32_t count = map.ReadBlockCount();
         for (std::int32_t i = 0; i < count; ++i) map.ReadBlock(i);
         return f.string();
       }},
      {"model_file",
       [](const fs::path& f, test::TempDir&) {
         ReadModelFile(f.string());
         return f.string();
       }},
      {"track_list",
       [](const fs::path& f, test::TempDir& scratch) {
         const fs::path list = scratch.path() / "Music" / "Songs.num";
         fs::create_directories(list.parent_path());
         fs::copy_file(f, list, fs::copy_options::overwrite_existing);
         std::vector<std::string> log;
         RecordingMusicPlayer player(scratch.str(), log);
         GameRandom random;
         random.Seed(1);
         PlayRandomTrack(player, scratch.str(), random);
         return list.string();
       }},
      {"wave",
       [](const fs::path& f, test::TempDir&) {
         HeadlessPlatform platform;
         std::shared_ptr<TSoundDevice> device;
         DirectSoundCreate(platform, device);
         LoadWaveSound(*device, f.string());
         return f.string();
       }},
      {"script",
       [](const fs::path& f, test::TempDir&) {
         try {
           sim::ParseScript(Slurp(f));
         } catch (const sim::ScriptError& e) {
           // The runner adds the file's name; the reader names the line.
           throw std::runtime_error(f.string() + ": " + e.what());
         }
         return f.string();
       }},
  };
  return readers;
}

TEST(FuzzRegressions, EveryFixtureLoadsOrItsErrorNamesTheFile) {
  int fixtures = 0;
  for (const auto& reader : Readers()) {
    const auto& folder = reader.first;
    const auto& read = reader.second;
    for (const fs::path& fixture : FilesIn(kRegressions / folder)) {
      ++fixtures;
      test::TempDir scratch;
      std::string named;
      const auto error = ErrorOf([&] { named = read(fixture, scratch); });
      if (error) {
        const std::string file = folder == "track_list" ? (scratch.path() / "Music" / "Songs.num").string()
                                                        : fixture.string();
        EXPECT_NE(error->find(file), std::string::npos) << fixture << ": " << *error;
      }
    }
  }
  // Without fixtures the loop above would check nothing.
  EXPECT_GT(fixtures, 0) << "no fixtures below " << kRegressions;
}

// The message is shown as a C string: a NUL in the quoted line used to end it
// before the file's name (model) or before what is wrong (track list).
TEST(FuzzRegressions, ANulInAQuotedLineIsShownAndTheMessageGoesOn) {
  const fs::path model = kRegressions / "model_file" / "nul_in_a_number_line.mdl";
  EXPECT_EQ(ErrorOf([&] { ReadModelFile(model.string()); }),
            "\"5?6\" is not a valid integer value (line 3 of " + model.string() + ")");

  test::TempDir scratch;
  const fs::path list = kRegressions / "track_list" / "nul_in_the_count.num";
  EXPECT_EQ(ErrorOf([&] { Readers().at("track_list")(list, scratch); }),
            (scratch.path() / "Music" / "Songs.num").string() + ": the track count \"3?\" is not a whole number");
}

// A sound shorter than one frame of the mixer's rate converts to no samples
// at all; it loads as an empty sound.
TEST(FuzzRegressions, AWaveOfOneFrameAtAnOddRateLoads) {
  HeadlessPlatform platform;
  std::shared_ptr<TSoundDevice> device;
  ASSERT_TRUE(Succeeded(DirectSoundCreate(platform, device)));
  const SoundBufferRef buffer = LoadWaveSound(*device, (kRegressions / "wave" / "one_frame_at_58665_hz.wav").string());
  EXPECT_NE(buffer, nullptr);
}

// Maps and models at the ends of their number ranges (fuzz/regressions/match,
// a map and a model of the same name): the match loads and plays with every
// key held, and nothing shows an error. The game's arithmetic wraps there.
TEST(FuzzRegressions, MatchesOnExtremeMapsAndModelsPlay) {
  const std::vector<fs::path> files = FilesIn(kRegressions / "match");
  int matches = 0;
  for (const fs::path& map : files) {
    if (map.extension() != ".hmf") continue;
    ++matches;
    test::TempDir dir;
    test::WriteGameFolder(dir.path());
    fs::copy_file(map, dir.path() / "Maps" / "FuelFight.hmf", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(map).replace_extension(".mdl"), dir.path() / "Models" / "PLeft" / "LALW_1" / "Model.mdl",
                  fs::copy_options::overwrite_existing);
    const std::vector<std::string> trace = test::RunTrace(
        dir.str(),
        "0 start-match\n"
        "1 down W A S D Y U I UP DOWN LEFT RIGHT NUMPAD7 NUMPAD8 NUMPAD9\n"
        "20 up W A S D Y U I UP DOWN LEFT RIGHT NUMPAD7 NUMPAD8 NUMPAD9\n"
        "30 key ESCAPE\n",
        40);
    ASSERT_EQ(trace.size(), 41u) << map;
    EXPECT_NE(trace[1].find("\"in_game\":true"), std::string::npos) << map << ": " << trace[1].substr(0, 200);
    for (const std::string& line : trace) EXPECT_NE(line.find("\"errors\":[]"), std::string::npos) << map;
    EXPECT_NE(trace.back().find("\"in_menu\":true"), std::string::npos) << map;
  }
  EXPECT_GT(matches, 0);
}

}  // namespace
}  // namespace hk
