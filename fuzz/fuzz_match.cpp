// A whole match on any map file and any left-hand model file: the level
// loads, or an error naming the file is shown, and up to a dozen game frames
// with the keys the input holds run without fault, then Escape leaves it.
// An error shown as cut short (a NUL byte in it) fails like a crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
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
