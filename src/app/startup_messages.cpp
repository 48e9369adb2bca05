#include "app/startup_messages.h"

#include <string_view>

namespace hk {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

constexpr std::string_view kNotFound = "Could not find ";

// Sentence frames of our loaders: an English beginning and its Russian one;
// the rest (a quoted path, a reason) is kept.
struct Frame {
  std::string_view english;
  std::string_view russian;
};
constexpr Frame kFrames[] = {
    {"Could not find ", "Не найден файл "},
    {"Cannot load picture ", "Не удаётся загрузить картинку "},
    {"Cannot open map file ", "Не удаётся открыть файл карты "},
    {"Cannot read map file ", "Не удаётся прочитать файл карты "},
    {"Map file ", "Файл карты "},
    {"Cannot open model file ", "Не удаётся открыть файл модели "},
    {"Cannot read model file ", "Не удаётся прочитать файл модели "},
};
// Phrases inside a message (after the path they are about).
constexpr Frame kPhrases[] = {
    {"not a RIFF WAVE file", "это не файл RIFF WAVE"},
    {"unsupported sample format", "такой формат звука не поддерживается"},
    {"not a readable bitmap", "картинка BMP не читается"},
    {" is not a valid integer value (line ", " не целое число (строка "},
};
constexpr Frame kEndings[] = {
    {": it is a directory", ": это папка, а не файл"},
    {": the file could not be read", ": файл не читается"},
};

}  // namespace

std::string MissingDataMessage(const std::string& loaderMessage, const std::string& gameDir) {
  const std::string missing = StartsWith(loaderMessage, kNotFound)
                                  ? "файл " + loaderMessage.substr(kNotFound.size())
                                  : RussianMessage(loaderMessage);
  return "Hoverkin не может загрузить данные игры.\n"
         "Не хватает: " + missing + "\n"
         "Игра искала их в папке: " + gameDir + "\n\n"
         "Запустите игру в её папке данных, как в README:\n"
         "    cd build/game && ../src/hoverkin\n"
         "или укажите папку данных:\n"
         "    hoverkin --data ПАПКА";
}

std::string NoSuchMapNote(const std::string& fileName) { return "Нет такой карты: " + fileName; }

std::string NoSuchMapMessage(const std::string& fileName, const std::string& keptMap) {
  return NoSuchMapNote(fileName) + "\nОстаётся карта " + keptMap + ".";
}

std::string UnreadableMapMessage(const std::string& mapName, const std::string& readerMessage) {
  return "Карту " + mapName + " не прочитать, с ней игра не начнётся:\n" + RussianMessage(readerMessage) +
         "\nВыберите другую карту кнопкой КАРТА.";
}

std::string RussianMessage(const std::string& message) {
  std::string out = message;
  for (const Frame& f : kFrames) {
    if (StartsWith(out, f.english)) {
      out = std::string(f.russian) + out.substr(f.english.size());
      break;
    }
  }
  for (const Frame& f : kPhrases) {
    if (const std::size_t at = out.find(f.english); at != std::string::npos) {
      out.replace(at, f.english.size(), f.russian);
      break;
    }
  }
  for (const Frame& f : kEndings) {
    if (out.size() >= f.english.size() && out.compare(out.size() - f.english.size(), f.english.size(), f.english) == 0) {
      out = out.substr(0, out.size() - f.english.size()) + std::string(f.russian);
      break;
    }
  }
  return out;
}

}  // namespace hk
