// A whole match on any map file and any left-hand model file: the level
// loads, or an error naming the file is shown, and up to a dozen game frames
// with the keys the input holds run without fault, then Escape leaves it.
// An error shown as cut short (a NUL byte in it) fails like a crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixture_game.h"
#include "app/application.h"
#include "app/tfrmdd.h"
#include "runtime/input/key_codes.h"
#include "fuzz_support.h"
#include "platform/headless/headless_platform.h"

namespace {

const std::string& GameFolder() {
  static const std::string dir = [] {
    namespace fs = std::filesystem;
    const std::string d = hk::fuzz::ScratchDir() + "/game";
    // Every texture number and background the shipped maps use, so that a
    // map gets past the pictures to its values.
    hk::test::GameFolderSpec spec;
    for (int n = 1; n <= 10; ++n) spec.textures.try_emplace(n, 32, 32);
    hk::test::WriteGameFolder(d, spec);
    for (const char* set : {"2", "3"}) fs::copy(d + "/Data/Texture/1", d + "/Data/Texture/" + set);
    // Small backgrounds: they are stretched to the screen all the same, and
    // decoding a full-size one for every input would halve the speed.
    for (int n = 1; n <= 6; ++n)
      hk::test::WriteJpeg(d + "/Data/Bkg/" + std::to_string(n) + ".jpg", 64, 44,
                          [n](int x, int y) { return static_cast<std::uint32_t>(0x102030 * n + x + y); });
    const std::string sheet = d + "/Models/PLeft/LALW_1/Model.bmp";
    fs::create_directories(d + "/Models/PLeft/Fuzz");
    fs::copy_file(sheet, d + "/Models/PLeft/Fuzz/Model.bmp");
    return d;
  }();
  return dir;
}

void Write(const std::string& path, const std::string& bytes) {
  hk::test::WriteBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Both players' flying and firing keys, one bit each.
constexpr std::uint8_t kKeys[] = {hk::DIK_W,     hk::DIK_A,       hk::DIK_S,       hk::DIK_D,    hk::DIK_Y,
                                  hk::DIK_U,     hk::DIK_I,       hk::DIK_UP,      hk::DIK_DOWN, hk::DIK_LEFT,
                                  hk::DIK_RIGHT, hk::DIK_NUMPAD7, hk::DIK_NUMPAD8, hk::DIK_NUMPAD9};

}  // namespace

// One game for all inputs, as a player starts match after match; it is made
// again only after a fatal error has closed it.
struct Session {
  hk::HeadlessPlatform platform;
  std::unique_ptr<hk::TfrmDD> form;
};

Session& OpenSession() {
  static std::unique_ptr<Session> session;
  if (session && !session->platform.WindowClosed()) return *session;
  session.reset();
  session = std::make_unique<Session>();
  session->platform.SetCurrentDirectoryOverride(GameFolder());
  session->form = std::make_unique<hk::TfrmDD>(session->platform);
  hk::RunHandler(*session->form, [&] { session->form->FormCreate(); });
  session->form->FormActivate();
  return *session;
}

// Byte-wise mutation seldom makes a map of thousands of blocks, and never
// one of 65,533 (786,424 bytes): now and then the map of an input is grown
// instead to a block count of up to the largest, its blocks copied from its
// own, about half of them moved to random places. Every other mutation is
// libFuzzer's own, on inputs of up to kPlainMaxLen bytes as before.
constexpr std::size_t kPlainMaxLen = 65536;
constexpr std::size_t kMapHeaderBytes = 28;
constexpr std::size_t kBlockBytes = 12;
constexpr std::int32_t kMaxBlocks = 65533;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 32 != 0) return LLVMFuzzerMutate(data, size, std::max(size, std::min(maxSize, kPlainMaxLen)));

  // Where the map lies: after the model text, before the keys at the end.
  FuzzedDataProvider in(data, size);
  const int frames = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < frames; ++i) in.ConsumeIntegral<std::uint16_t>();
  const std::size_t beforeModel = in.remaining_bytes();
  in.ConsumeRandomLengthString(200);
  const std::size_t mapAt = beforeModel - in.remaining_bytes();
  const std::size_t mapSize = in.remaining_bytes();
  const std::size_t endBytes = size - beforeModel;

  std::string map(reinterpret_cast<const char*>(data) + mapAt, mapSize);
  if (map.size() < kMapHeaderBytes) map.resize(kMapHeaderBytes, '\0');
  std::vector<std::string> blocks;
  for (std::size_t at = kMapHeaderBytes; at + kBlockBytes <= map.size(); at += kBlockBytes)
    blocks.push_back(map.substr(at, kBlockBytes));
  if (blocks.empty()) blocks.push_back(std::string("\1\0\0\0\0\0\0\0\x30\0\0\0", kBlockBytes));
  const std::string tail = map.substr(std::min(map.size(), kMapHeaderBytes + blocks.size() * kBlockBytes));

  // Log-uniform, so that counts in the thousands come as often as the
  // largest; one growth in four goes right to the largest.
  const std::size_t room = maxSize - std::min(maxSize, mapAt + endBytes + kMapHeaderBytes + tail.size());
  const std::size_t most = std::min<std::size_t>(kMaxBlocks, room / kBlockBytes);
  if (most <= blocks.size()) return LLVMFuzzerMutate(data, size, std::max(size, std::min(maxSize, kPlainMaxLen)));
  const double logSpan = std::log(static_cast<double>(most) / static_cast<double>(blocks.size()));
  const auto count =
      random() % 4 == 0
          ? most
          : std::clamp<std::size_t>(
                static_cast<std::size_t>(blocks.size() * std::exp(logSpan * (random() % 1024) / 1023.0)),
                blocks.size(), most);

  std::string grown = map.substr(0, kMapHeaderBytes);
  const auto n = static_cast<std::uint32_t>(count);
  for (int i = 0; i < 4; ++i) grown[24 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  for (std::size_t i = 0; i < count; ++i) {
    std::string block = blocks[i % blocks.size()];
    if (random() % 2) {
      const std::uint32_t x = random() % 640, y = 40 + random() % 440;
      for (int b = 0; b < 4; ++b) {
        block[4 + b] = static_cast<char>((x >> (8 * b)) & 0xFF);
        block[8 + b] = static_cast<char>((y >> (8 * b)) & 0xFF);
      }
    }
    grown += block;
  }
  grown += tail;

  // Model text, grown map, then the keys and frame count as they were.
  std::vector<std::uint8_t> end(data + size - endBytes, data + size);
  std::memcpy(data + mapAt, grown.data(), grown.size());
  std::memcpy(data + mapAt + grown.size(), end.data(), end.size());
  return mapAt + grown.size() + end.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& dir = GameFolder();
  const int frames = in.ConsumeIntegralInRange(0, 12);
  std::vector<std::uint16_t> held;
  for (int i = 0; i < frames; ++i) held.push_back(in.ConsumeIntegral<std::uint16_t>());
  Write(dir + "/Models/PLeft/Fuzz/Model.mdl", in.ConsumeRandomLengthString(200));
  Write(dir + "/Maps/Fuzz.hmf", in.ConsumeRemainingBytesAsString());

  Session& s = OpenSession();
  hk::TfrmDD& form = *s.form;
  s.platform.errors.clear();
  form.MapName = "Fuzz";
  form.LeftModelName = "Fuzz";
  hk::RunHandler(form, [&] { form.StartMatch(); });
  for (std::uint16_t keys : held) {
    if (s.platform.WindowClosed()) break;
    for (std::size_t k = 0; k < std::size(kKeys); ++k) s.platform.SetKey(kKeys[k], (keys >> k) & 1);
    s.platform.AdvanceTick(31);
    hk::RunHandler(form, [&] {
      bool done = false;
      form.ApplicationEvents1Idle(done);
    });
  }
  if (!s.platform.WindowClosed()) hk::RunHandler(form, [&] { form.FormKeyDown(hk::VK_ESCAPE, {}); });

  // Whatever went wrong must say in which file.
  for (const std::string& error : s.platform.errors)
    if (error.find(dir) == std::string::npos) {
      std::fprintf(stderr, "error without its file: %s\n", error.c_str());
      std::abort();
    }
  return 0;
}
