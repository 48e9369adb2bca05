// hoverkin-builtin OUT.cpp
// Writes the files of ours that the classic data tree lacks as a C++ table
// (runtime/builtin_files.h), so the game carries them and plays its modern
// presentation from a folder of classic files alone.
#include <cstdio>
#include <exception>
#include <string>

#include "content.h"

namespace {

// A string literal holding `bytes`: three-digit octal escapes, so no escape
// can run into the next byte, in lines of a fixed width.
std::string Literal(const std::vector<std::uint8_t>& bytes) {
  std::string out = "\"";
  char escape[5];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 32 == 0) out += "\"\n    \"";
    std::snprintf(escape, sizeof escape, "\\%03o", bytes[i]);
    out += escape;
  }
  return out + "\"";
}

// The game path as a C++ literal: its backslashes doubled.
std::string PathLiteral(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hoverkin-builtin OUT.cpp\n");
    return 2;
  }
  try {
    const std::vector<hk::content::ContentFile> files = hk::content::ModernFiles();
    std::string text =
        "// Made by hoverkin-builtin when the game is built: the files of ours the\n"
        "// classic data tree lacks. Not to be edited.\n"
        "#include \"runtime/builtin_files.h\"\n\n"
        "namespace hk {\nnamespace {\n\n";
    std::string table;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string name = "kFile" + std::to_string(i);
      text += "constexpr char " + name + "[] =\n    " + Literal(files[i].bytes) + ";\n\n";
      table += "    {" + PathLiteral(files[i].gamePath) + ", std::string_view(" + name + ", sizeof " + name + " - 1)},\n";
    }
    text += "constexpr BuiltinFile kFiles[] = {\n" + table + "};\n\n}  // namespace\n\n" +
            "std::span<const BuiltinFile> BuiltinFiles() { return kFiles; }\n\n}  // namespace hk\n";
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
      std::fprintf(stderr, "hoverkin-builtin: cannot create %s\n", argv[1]);
      return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
      std::fprintf(stderr, "hoverkin-builtin: cannot write %s\n", argv[1]);
      std::remove(argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hoverkin-builtin: %s\n", e.what());
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
