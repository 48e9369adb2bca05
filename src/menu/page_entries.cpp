// The menu's entries that only the page has (and its room link): the newest replay handed to the
// browser as a download, and a replay file chosen in the browser's file
// picker, which then plays as `hoverkin --replay` plays one. Both are the
// page's work (tools/web/page.js); the menu draws and walks them like its
// buttons. The browser opens its picker only inside the player's own key
// press or click: the web back end runs the menu's pass inside that event.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/screen_parts.h"
#include "menu/modern_menu.h"
#include "runtime/texts.h"

namespace hk {
namespace {

struct PageEntry {
  MenuEntry entry;
  Txt label;
  int y;
};
// Left of the map and exit buttons, level with them, as wide as the
// settings button on the other side.
constexpr PageEntry kEntries[] = {
    {MenuEntry::DownloadReplay, Txt::PageDownloadReplay, 328},
    {MenuEntry::OpenReplay, Txt::PageOpenReplay, 381},
};
constexpr int kX = 24;
constexpr int kW = 190;
constexpr int kH = 34;
// The pointer's picture.
constexpr int kPointerW = 14;
constexpr int kPointerH = 13;

}  // namespace

void DrawPageEntries(TPixelCanvas& page, Language language, MenuEntry focus) {
  for (const PageEntry& e : kEntries)
    screen::Plate(page, {kX, e.y, kX + kW, e.y + kH}, Say(language, e.label), focus == e.entry);
}

std::optional<MenuEntry> PageEntryAt(std::int32_t x, std::int32_t y) {
  for (const PageEntry& e : kEntries)
    if (x < kX + kW && x + kPointerW > kX && y < e.y + kH && y + kPointerH > e.y) return e.entry;
  return std::nullopt;
}

TRect PageEntryRect(MenuEntry entry) {
  for (const PageEntry& e : kEntries)
    if (e.entry == entry) return {kX, e.y, kX + kW, e.y + kH};
  return {};
}

void PressPageEntry(MenuEntry entry) {
  // Called inside the player's key or click when it came from one, so the
  // browser lets the page start a download or open its file picker.
  if (entry == MenuEntry::DownloadReplay)
    EM_ASM({ if (Module.hkDownloadReplay) Module.hkDownloadReplay(); });
  else if (entry == MenuEntry::OpenReplay)
    EM_ASM({ if (Module.hkOpenReplay) Module.hkOpenReplay(); });
}

}  // namespace hk

namespace hk {

std::string RoomLinkText(const std::string& code) {
  // The page writes the link into memory the game frees.
  char* text = reinterpret_cast<char*>(static_cast<std::uintptr_t>(EM_ASM_INT({
    const link = Module.hkRoomLink ? Module.hkRoomLink(UTF8ToString($0)) : "";
    const size = lengthBytesUTF8(link) + 1;
    const at = _malloc(size);
    stringToUTF8(link, at, size);
    return at;
  }, code.c_str())));
  std::string link = text ? text : "";
  std::free(text);
  return link;
}

// Inside the player's click or key, as the clipboard asks.
bool CopyRoomLink(const std::string& code) {
  return EM_ASM_INT({ return Module.hkCopyText && Module.hkCopyText(Module.hkRoomLink(UTF8ToString($0))) ? 1 : 0; },
                    code.c_str()) != 0;
}

}  // namespace hk
