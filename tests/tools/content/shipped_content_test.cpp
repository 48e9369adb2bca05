// The game folder the build generated, read back through the game's own
// loaders: every file loads, every picture fits where the game draws it, the
// playlist names every track, and every map passes the map tool and carries a
// whole match in the runner.
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/playlist.h"
#include "audio/wave_file.h"
#include "data/map_file.h"
#include "data/model_file.h"
#include "content.h"
#include "runtime/builtin_files.h"
#include "runtime/video/image_loading.h"
#include "runtime/sound/sound_device.h"
#include "fixture_game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/recording_music_player.h"
#include "sim_support.h"

namespace hk {
namespace {

namespace fs = std::filesystem;

const fs::path kGame = HK_GAME_DIR;
const std::string kMapTool = std::string(HK_BINARY_DIR) + "/tools/map/hoverkin-map";

// A path below the game folder as the game writes it: GameDir + "\Data\Bomb.bmp".
std::string GamePath(std::string relative) {
  std::replace(relative.begin(), relative.end(), '/', '\\');
  return kGame.string() + "\\" + relative;
}

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names of the files directly inside `dir` whose extension is `ext` (any
// file when empty), without the extension when `stem` is set.
std::set<std::string> FilesIn(const fs::path& dir, const std::string& ext = "", bool stem = false) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && (ext.empty() || e.path().extension() == ext))
      names.insert(stem ? e.path().stem().string() : e.path().filename().string());
  return names;
}

std::set<std::string> FoldersIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_directory()) names.insert(e.path().filename().string());
  return names;
}

// The size a bitmap has once the game has read it.
TSize BitmapSize(const std::string& relative) {
  const TBitmap b = LoadBitmapFile(GamePath(relative));
  return {b.Width(), b.Height()};
}

// A JPEG's own size: the game cuts or pads it to the size it asks for, so the
// size is read from the header, after the game's decoder has taken the file.
TSize JpegSize(const std::string& relative) {
  LoadJpegPicture(GamePath(relative), 1, 1);
  const std::string bytes = ReadWhole(kGame / relative);
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const TSize size{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  jpeg_destroy_decompress(&info);
  return size;
}

std::string Show(TSize s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// The first line of the track list as a number, as the playlist reads it.
int TrackCount() {
  std::ifstream in(kGame / "Music" / "Songs.num", std::ios::binary);
  std::string line;
  std::getline(in, line, '\r');
  return std::stoi(line);
}

// Seconds of sound in an MP3 file, decoded to its end by libmpg123; negative
// when the decoder stops on an error.
double DecodedSeconds(const fs::path& file) {
  mpg123_init();
  int error = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  if (!h) return -1;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
  double seconds = -1;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_open(h, file.c_str()) == MPG123_OK && mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK) {
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t total = 0, got = 0;
    int r;
    while ((r = mpg123_read(h, buffer.data(), buffer.size(), &got)) == MPG123_OK || r == MPG123_NEW_FORMAT) total += got;
    total += got;
    const int frameBytes = mpg123_encsize(encoding) * channels;
    if (r == MPG123_DONE && frameBytes > 0 && rate > 0) seconds = double(total) / frameBytes / double(rate);
    mpg123_close(h);
  }
  mpg123_delete(h);
  return seconds;
}

struct TToolRun {
  int status = -1;
  std::string out;
};

// Runs hoverkin-map; its error output goes with the standard output unless
// `errors` sends it elsewhere.
TToolRun RunMapTool(const std::string& args, const std::string& errors = "2>&1") {
  TToolRun run;
  FILE* pipe = ::popen(("'" + kMapTool + "' " + args + " " + errors).c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

class ShippedContent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kGame / ".content-stamp")) << kGame << " has not been generated";
  }
  static std::set<std::string> Maps() { return FilesIn(kGame / "Maps", ".hmf", true); }
};

// Every file of the tree, by its kind, through the loader the game reads it
// with; a file of a kind the game does not read is a mistake of the generator.
TEST_F(ShippedContent, EveryFileLoadsThroughTheGame) {
  HeadlessPlatform platform;
  std::shared_ptr<TSoundDevice> sound;
  ASSERT_EQ(DirectSoundCreate(platform, sound), DD_OK);
  const int tracks = TrackCount();
  std::map<std::string, int> kinds;
  for (const auto& e : fs::recursive_directory_iterator(kGame)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), kGame).generic_string();
    const std::string ext = e.path().extension().string();
    const std::string folder = fs::relative(e.path().parent_path(), kGame).generic_string();
    SCOPED_TRACE(rel);
    try {
      if (rel == ".content-stamp") {
        continue;
      } else if (ext == ".bmp") {
        const TBitmap b = LoadBitmapFile(GamePath(rel));
        EXPECT_GT(b.Width() * b.Height(), 0);
      } else if (ext == ".jpg") {
        EXPECT_GT(JpegSize(rel).w, 0);
      } else if (ext == ".wav" && folder == "Sound") {
        SoundBufferRef buffer = LoadWaveSound(*sound, GamePath(rel));
        std::uint8_t* data = nullptr;
        std::uint32_t bytes = 0;
        ASSERT_EQ(buffer->Lock(&data, &bytes), DD_OK);
        EXPECT_GT(bytes, 0u);
      } else if (rel.ends_with("/Model.mdl")) {
        ReadModelFile(e.path().string());
      } else if (ext == ".hmf" && folder == "Maps") {
        TMapReader reader;
        reader.Open(e.path().string());
        reader.ReadHeader();
        const std::int32_t count = reader.ReadBlockCount();
        for (std::int32_t i = 0; i < count; ++i) reader.ReadBlock(i);
        EXPECT_EQ(fs::file_size(e.path()), 28u + 12u * static_cast<std::uint32_t>(count)) << "no bytes past the blocks";
      } else if (rel == "Music/Songs.num") {
        EXPECT_GE(tracks, 1);
      } else if (ext == ".mp3" && folder == "Music") {
        const std::string name = e.path().stem().string();
        ASSERT_TRUE(name.starts_with("track")) << "not a track of the playlist";
        const int n = std::stoi(name.substr(5));
        EXPECT_TRUE(n >= 1 && n <= tracks && name == "track" + std::to_string(n)) << "not a track of the playlist";
      } else {
        ADD_FAILURE() << "a file the game never reads";
        continue;
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    ++kinds[ext];
  }
  EXPECT_EQ(kinds[".wav"], 5);
  EXPECT_EQ(kinds[".mdl"], 2);
  EXPECT_EQ(kinds[".mp3"], tracks);
  EXPECT_GE(kinds[".hmf"], 1);
}

// Icons stand left of the number they label and within their HUD row (rows
// at y = 0 and y = 20, the play field from y = 39).
TEST_F(ShippedContent, HudIconsEndBeforeTheirNumbers) {
  struct Cell {
    const char* file;
    int x, numberX;
  };
  const Cell cells[] = {
      {"Lives1", 0, 50},    {"Lives2", 320, 370},  {"Fuel1", 0, 50},    {"Fuel2", 320, 370},  {"Rokets1", 90, 160},
      {"Rokets2", 410, 480}, {"Armor1", 90, 160},   {"Armor2", 410, 480}, {"Bombs1", 180, 240}, {"Bombs2", 500, 560},
  };
  for (const Cell& c : cells) {
    const TSize s = BitmapSize(std::string("Data/") + c.file + ".bmp");
    EXPECT_LE(c.x + s.w, c.numberX) << c.file << " " << Show(s);
    EXPECT_LE(s.h, 19) << c.file << " " << Show(s);
  }
  // The cheat marker at (245, 15) stays in player 1's half, above the field.
  const TSize cheat = BitmapSize("Data/Cheats.bmp");
  EXPECT_LE(245 + cheat.w, 320) << Show(cheat);
  EXPECT_LE(15 + cheat.h, 39) << Show(cheat);
}

// Sheets hold every frame the drawing cuts from them; pictures drawn whole
// keep to the space the game gives them.
TEST_F(ShippedContent, PicturesFitTheLayouts) {
  constexpr int kAny = 1 << 30;
  struct Case {
    const char* file;
    TSize min, max;
  };
  const Case cases[] = {
      {"Data/Rocket.bmp", {88, 16}, {kAny, kAny}},     {"Data/Rocket2.bmp", {88, 16}, {kAny, kAny}},
      {"Data/Bomb.bmp", {28, 14}, {kAny, kAny}},       {"Data/Bullet.bmp", {1, 1}, {9, kAny}},
      {"Data/Hud/Name.bmp", {460, 688}, {kAny, kAny}}, {"Data/Hud/Game.bmp", {108, 92}, {108, 92}},
      {"Data/Hud/Map.bmp", {148, 100}, {148, 100}},    {"Data/Hud/Exit.bmp", {154, 94}, {154, 94}},
      {"Data/Hud/Banner.bmp", {1, 1}, {220, 30}},      {"Data/Hud/Cursor.bmp", {14, 13}, {kAny, kAny}},
      {"Data/Brenhold.jpg", {160, 46}, {160, 46}},
      // The modern menu's button beside the exit button and the settings heading.
      {"Data/Hud/Settings.bmp", {190, 94}, {190, 94}}, {"Data/Hud/SettingsTitle.bmp", {360, 62}, {360, 62}},
  };
  for (const Case& c : cases) {
    const std::string file = c.file;
    const TSize s = file.ends_with(".jpg") ? JpegSize(file) : BitmapSize(file);
    EXPECT_TRUE(s.w >= c.min.w && s.h >= c.min.h && s.w <= c.max.w && s.h <= c.max.h)
        << file << " is " << Show(s) << ", wants " << Show(c.min) << " to " << Show(c.max);
  }
}

TEST_F(ShippedContent, BackgroundsAre640x440) {
  const std::set<std::string> backgrounds = FilesIn(kGame / "Data" / "Bkg", ".jpg");
  ASSERT_FALSE(backgrounds.empty());
  for (const std::string& name : backgrounds) EXPECT_EQ(Show(JpegSize("Data/Bkg/" + name)), "640x440") << name;
}

TEST_F(ShippedContent, EveryTextureSetHoldsBothAnimationStrips) {
  const std::set<std::string> sets = FoldersIn(kGame / "Data" / "Texture");
  ASSERT_FALSE(sets.empty());
  for (const std::string& set : sets) {
    const TSize pad = BitmapSize("Data/Texture/" + set + "/7.bmp");
    const TSize deadly = BitmapSize("Data/Texture/" + set + "/8.bmp");
    EXPECT_TRUE(pad.w >= 256 && pad.h >= 19) << "set " << set << " 7.bmp " << Show(pad);
    EXPECT_TRUE(deadly.w >= 384 && deadly.h >= 17) << "set " << set << " 8.bmp " << Show(deadly);
  }
}

// Frames narrow and low enough for the play field, stores within the pools,
// and a sheet with all four flight rows, both facings and the explosion.
TEST_F(ShippedContent, ModelsFitTheirSheetsAndThePools) {
  for (const char* side : {"PLeft", "PRight"}) {
    const std::set<std::string> models = FoldersIn(kGame / "Models" / side);
    EXPECT_TRUE(models.contains("LALW_1")) << side;
    for (const std::string& model : models) {
      SCOPED_TRACE(std::string(side) + "/" + model);
      const std::string dir = std::string("Models/") + side + "/" + model + "/";
      const TModelValues m = ReadModelFile((kGame / dir / "Model.mdl").string());
      EXPECT_TRUE(m.Width >= 1 && m.Width <= 31) << m.Width;
      EXPECT_TRUE(m.Height >= 1 && m.Height <= 25) << m.Height;
      EXPECT_GE(m.Fuel, 1);
      EXPECT_LE(m.Rockets, MaxModelStores);
      EXPECT_LE(m.Bombs, MaxModelStores);
      EXPECT_GE(m.Speed, 1) << "a chopper that cannot move";
      const TSize sheet = BitmapSize(dir + "Model.bmp");
      EXPECT_GE(sheet.w, 8 * m.Width) << Show(sheet);
      EXPECT_GE(sheet.h, 4 * m.Height + 32) << Show(sheet);
    }
  }
}

// The files of ours the game carries built in are the very files of the
// shipped folder, and the content generator's own list of them.
TEST_F(ShippedContent, TheBuiltInFilesAreTheShippedOnes) {
  const std::vector<content::ContentFile> made = content::ModernFiles();
  ASSERT_EQ(BuiltinFiles().size(), made.size());
  for (const content::ContentFile& file : made) {
    const BuiltinFile* builtin = FindBuiltinFile(file.gamePath);
    ASSERT_NE(builtin, nullptr) << file.gamePath;
    EXPECT_EQ(builtin->bytes, std::string(file.bytes.begin(), file.bytes.end())) << file.gamePath;
    std::string relative = file.gamePath.substr(1);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    EXPECT_EQ(ReadWhole(kGame / relative), builtin->bytes) << file.gamePath;
  }
}

TEST_F(ShippedContent, SoundFolderHoldsTheFiveEffects) {
  EXPECT_EQ(FilesIn(kGame / "Sound"),
            (std::set<std::string>{"Chopter.wav", "button.wav", "expl.wav", "gun.wav", "missle.wav"}));
}

// The playlist draws every listed track and nothing else, and each track is
// a minute to two of music.
TEST_F(ShippedContent, PlaylistDrawsEveryTrackAndEachDecodes) {
  const int count = TrackCount();
  ASSERT_GE(count, 1);
  std::set<std::string> listed;
  for (int n = 1; n <= count; ++n) listed.insert("track" + std::to_string(n) + ".mp3");
  EXPECT_EQ(FilesIn(kGame / "Music", ".mp3"), listed);

  std::vector<std::string> log;
  RecordingMusicPlayer player(kGame.string(), log);
  GameRandom random;
  random.Seed(5);
  std::set<std::string> drawn;
  for (int i = 0; i < 50 * count; ++i) PlayRandomTrack(player, kGame.string(), random);
  for (const std::string& line : log)
    if (line.starts_with("open Music/")) drawn.insert(line.substr(11));
  EXPECT_EQ(drawn, listed);

  for (const std::string& track : listed) {
    const double seconds = DecodedSeconds(kGame / "Music" / track);
    EXPECT_TRUE(seconds >= 60 && seconds <= 120) << track << ": " << seconds << " s";
  }
}

// The shipped maps are exactly the map texts, and each names pictures that exist.
TEST_F(ShippedContent, MapsComeFromTheTextsAndNameExistingPictures) {
  EXPECT_EQ(Maps(), FilesIn(fs::path(HK_SOURCE_DIR) / "content" / "maps", ".txt", true));
  EXPECT_TRUE(Maps().contains("FuelFight")) << "the map a new game starts with";
  for (const std::string& name : Maps()) {
    SCOPED_TRACE(name);
    TMapReader reader;
    reader.Open((kGame / "Maps" / (name + ".hmf")).string());
    const TMapHeader h = reader.ReadHeader();
    EXPECT_TRUE(fs::exists(kGame / "Data" / "Bkg" / (std::to_string(h.BackgroundNumber) + ".jpg"))) << h.BackgroundNumber;
    const std::int32_t count = reader.ReadBlockCount();
    for (std::int32_t i = 0; i < count; ++i) {
      const TMapBlock b = reader.ReadBlock(i);
      EXPECT_TRUE(fs::exists(kGame / "Data" / "Texture" / std::to_string(h.TextureSet) / (std::to_string(b.Texture) + ".bmp")))
          << "block " << i << " texture " << b.Texture;
    }
  }
}

TEST_F(ShippedContent, MapToolChecksEveryMapClean) {
  ASSERT_TRUE(fs::exists(kMapTool)) << kMapTool << " is not built";
  for (const std::string& name : Maps()) {
    const TToolRun run = RunMapTool("check --game '" + kGame.string() + "' '" + (kGame / "Maps" / (name + ".hmf")).string() + "'");
    EXPECT_EQ(run.status, 0) << name << ":\n" << run.out;
  }
}

TEST_F(ShippedContent, MapsDecodeAndEncodeToTheSameBytes) {
  ASSERT_TRUE(fs::exists(kMapTool)) << kMapTool << " is not built";
  test::TempDir scratch;
  for (const std::string& name : Maps()) {
    const fs::path map = kGame / "Maps" / (name + ".hmf");
    const TToolRun decoded = RunMapTool("decode '" + map.string() + "'", "2>/dev/null");
    ASSERT_EQ(decoded.status, 0) << name << ": " << decoded.out;
    const fs::path text = scratch.path() / (name + ".txt"), again = scratch.path() / (name + ".hmf");
    std::ofstream(text, std::ios::binary) << decoded.out;
    const TToolRun encoded = RunMapTool("encode '" + text.string() + "' -o '" + again.string() + "'");
    ASSERT_EQ(encoded.status, 0) << name << ": " << encoded.out;
    EXPECT_EQ(ReadWhole(again), ReadWhole(map)) << name;
  }
}

// --- a match on every map, in the runner ---

// The text of a top-level field of a trace line, up to the next comma.
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return line.substr(from, line.find_first_of(",}", from) - from);
}

// The top of a chopper ("Chopter1" or "Chopter2") in a trace line.
int ChopperY(const std::string& line, const std::string& name) {
  const std::size_t at = line.find("{\"name\":\"" + name + "\"");
  return at == std::string::npos ? -1 : std::stoi(Field(line.substr(at), "y"));
}

// A flat list of a trace line as written: "[true,false]".
std::string List(const std::string& line, const std::string& name) {
  const std::size_t at = line.find("\"" + name + "\":[");
  if (at == std::string::npos) return "";
  const std::size_t from = line.find('[', at);
  return line.substr(from, line.find(']', from) + 1 - from);
}

int PairSum(const std::string& line, const std::string& name) {
  const std::string pair = List(line, name);
  return std::stoi(pair.substr(1)) + std::stoi(pair.substr(pair.find(',') + 1));
}

constexpr int kStartPass = 2;
constexpr int kMatchPasses = 300;
constexpr int kKeysFrom = 40;

// The map is chosen with the map button, the match started, the choppers
// left alone until they sit on their pads, then both players climb, weave
// towards each other and back, and hold the gun while tapping rockets and bombs.
std::string MatchScript(const std::string& map) {
  std::map<int, std::vector<std::string>> at;
  at[0] = {"dialog Maps/" + map + ".hmf", "mouse 88 97", "button down"};
  at[1] = {"button up"};
  at[kStartPass] = {"start-match"};
  const int end = kStartPass + kMatchPasses;
  at[kKeysFrom].push_back("down Y NUMPAD7");
  for (int p = kKeysFrom; p < end; p += 24) {
    at[p].push_back("down W UP");
    at[p + 10].push_back("up W UP");
  }
  for (int p = kKeysFrom + 12; p < end; p += 48) {
    at[p].push_back("down D LEFT");
    at[p + 8].push_back("up D LEFT");
    at[p + 24].push_back("down A RIGHT");
    at[p + 30].push_back("up A RIGHT");
  }
  for (int p = kKeysFrom + 6; p < end; p += 6) at[p].push_back(p % 12 ? "down U NUMPAD8 I NUMPAD9" : "up U NUMPAD8 I NUMPAD9");
  std::string script;
  for (const auto& [pass, commands] : at)
    for (const std::string& c : commands) script += std::to_string(pass) + " " + c + "\n";
  return script;
}

TEST_F(ShippedContent, EveryMapCarriesAMatch) {
  for (const std::string& map : Maps()) {
    SCOPED_TRACE(map);
    const std::vector<std::string> lines = test::RunTrace(kGame.string(), MatchScript(map), kStartPass + kMatchPasses);
    ASSERT_EQ(lines.size(), 1u + kStartPass + kMatchPasses) << "the game closed itself:\n" << lines.back().substr(0, 400);
    for (const std::string& line : lines)
      ASSERT_EQ(Field(line, "errors"), "[]") << Field(line, "pass") << ": " << line.substr(line.find("\"errors\""));
    const std::string& started = lines[1 + kStartPass];
    ASSERT_EQ(Field(started, "map"), "\"" + map + "\"");
    // A match may end early only by a win; until then it runs.
    const int wins = PairSum(started, "wins");
    int lastInGame = kStartPass;
    for (int p = kStartPass; p < kStartPass + kMatchPasses; ++p) {
      const std::string& line = lines[1 + p];
      if (Field(line, "in_game") != "true") {
        EXPECT_EQ(PairSum(line, "wins"), wins + 1) << "the match stopped at pass " << p << " without a win";
        break;
      }
      lastInGame = p;
    }
    // Left alone, both choppers settle on their fuel pads.
    const std::string& settled = lines[kKeysFrom];  // after the last pass without keys
    EXPECT_EQ(List(settled, "on_fuel_pad"), "[true,true]") << "at pass " << kKeysFrom - 1;
    // Then both fly and fight.
    ASSERT_GT(lastInGame, kKeysFrom + 60) << "the match ended before the players got going";
    for (const char* chopper : {"Chopter1", "Chopter2"}) {
      int highest = ChopperY(settled, chopper);
      for (int p = kKeysFrom; p <= lastInGame; ++p) highest = std::min(highest, ChopperY(lines[1 + p], chopper));
      EXPECT_LE(highest, ChopperY(settled, chopper) - 40) << chopper << " never climbed";
    }
    std::string all;
    for (const std::string& line : lines) all += line;
    for (const char* sound : {"GunSound restart", "GunSound2 restart", "MissileSound restart", "MissileSound2 restart"})
      EXPECT_NE(all.find(sound), std::string::npos) << sound;
  }
}

}  // namespace
}  // namespace hk
