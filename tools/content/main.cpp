// hoverkin-content GAMEDIR [pictures|models|sounds|music]...
// Writes the game's data tree below GAMEDIR (maps come from hoverkin-map).
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "content.h"

// Runs the generators for the requested parts of the data tree, or all four when only the folder
// is given. They run in a fixed order whatever the order of the arguments. The exit code is 2 for
// a missing folder argument, 1 when a generator throws and 0 otherwise; files written before a
// failure stay in place.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hoverkin-content GAMEDIR [pictures|models|sounds|music]...\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  auto wanted = [&](const char* part) {
    if (argc == 2) return true;
    for (int i = 2; i < argc; ++i)
      if (std::string(argv[i]) == part) return true;
    return false;
  };
  try {
    std::filesystem::create_directories(dir);
    if (wanted("pictures")) hk::content::WritePictures(dir);
    if (wanted("models")) hk::content::WriteModels(dir);
    if (wanted("sounds")) hk::content::WriteSounds(dir);
    if (wanted("music")) hk::content::WriteMusic(dir);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "hoverkin-content: not enough memory to make the content in %s\n", dir.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hoverkin-content: %s\n", e.what());
    return 1;
  }
  return 0;
}
