// Files of ours the game carries built in: those the modern presentation
// adds to the classic data tree (the settings button, the settings heading),
// made by the content generator when the game is built. A data folder that
// holds only the classic files still gets the whole modern game; a file the
// folder does have always wins over the built-in one.
#pragma once
#include <span>
#include <string_view>

namespace hk {

struct BuiltinFile {
  std::string_view gamePath;  // below the game folder: "\Data\Hud\Settings.bmp"
  std::string_view bytes;     // the whole file
};

// Every built-in file (the table is generated at build time).
std::span<const BuiltinFile> BuiltinFiles();

// The built-in file of that game path, or null when there is none.
const BuiltinFile* FindBuiltinFile(std::string_view gamePath);

}  // namespace hk
