// hoverkin-map: turns map files into readable text and back, and checks a map
// against a game folder before anyone flies it.
//   hoverkin-map decode MAP.hmf
//   hoverkin-map encode TEXT -o MAP.hmf
//   hoverkin-map check [--game DIR] MAP.hmf
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "map_check.h"
#include "map_text.h"

namespace {

constexpr int kProblems = 1;
constexpr int kUsage = 2;

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "hoverkin-map: %s\n"
               "usage: hoverkin-map decode MAP.hmf\n"
               "       hoverkin-map encode TEXT -o MAP.hmf\n"
               "       hoverkin-map check [--game DIR] MAP.hmf\n",
               why.c_str());
  return kUsage;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int Decode(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("decode takes one map file");
  std::string bytes;
  if (!ReadWhole(args[0], bytes)) {
    std::fprintf(stderr, "hoverkin-map: cannot read map file \"%s\"\n", args[0].c_str());
    return kProblems;
  }
  const std::string name = std::filesystem::path(args[0]).filename().string();
  std::cout << hk::maptool::DecodeMap(bytes, name);
  std::cout.flush();
  return std::cout ? 0 : kProblems;
}

int Encode(const std::vector<std::string>& args) {
  std::string input, output;
  bool haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 == args.size()) return Usage("-o needs a file name");
      output = args[++i];
      haveOutput = true;
    } else if (input.empty()) {
      input = args[i];
    } else {
      return Usage("encode takes one text file");
    }
  }
  if (input.empty() || !haveOutput) return Usage("encode needs a text file and -o MAP.hmf");

  std::string text;
  if (!ReadWhole(input, text)) {
    std::fprintf(stderr, "hoverkin-map: cannot read \"%s\"\n", input.c_str());
    return kProblems;
  }
  std::string bytes;
  try {
    bytes = hk::maptool::EncodeMap(text);
  } catch (const hk::maptool::TMapTextError& e) {
    if (e.Line)
      std::fprintf(stderr, "hoverkin-map: %s line %d: %s\n", input.c_str(), e.Line, e.what());
    else
      std::fprintf(stderr, "hoverkin-map: %s: %s\n", input.c_str(), e.what());
    return kProblems;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "hoverkin-map: cannot write \"%s\"\n", output.c_str());
    return kProblems;
  }
  return 0;
}

int Check(const std::vector<std::string>& args) {
  std::string map;
  std::filesystem::path game = ".";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--game") {
      if (i + 1 == args.size()) return Usage("--game needs a folder");
      game = args[++i];
    } else if (map.empty()) {
      map = args[i];
    } else {
      return Usage("check takes one map file");
    }
  }
  if (map.empty()) return Usage("check needs a map file");
  const std::vector<std::string> problems = hk::maptool::CheckMap(map, game);
  for (const std::string& p : problems) std::cout << p << '\n';
  std::cout.flush();
  if (problems.empty()) {
    std::fprintf(stderr, "%s: no problems found\n", map.c_str());
    return 0;
  }
  std::fprintf(stderr, "%s: %zu problem%s\n", map.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
  return kProblems;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command");
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "decode") return Decode(args);
    if (command == "encode") return Encode(args);
    if (command == "check") return Check(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hoverkin-map: %s\n", e.what());
    return kProblems;
  }
  return Usage("unknown command \"" + command + "\"");
}
