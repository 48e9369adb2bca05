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
    {"Cannot write the replay ", "Не удаётся записать повтор "},
};
// Phrases inside a message (after the path they are about).
constexpr Frame kPhrases[] = {
    {"not a RIFF WAVE file", "это не файл RIFF WAVE"},
    {"unsupported sample format", "такой формат звука не поддерживается"},
    {"not a readable bitmap", "картинка BMP не читается"},
    {" is not a valid integer value (line ", " не целое число (строка "},
    {"not a readable JPEG picture", "картинка JPEG не читается"},
    {"the picture is split into too many scans: more than ", "картинка разбита на слишком много проходов: больше "},
    {"the picture's scans would take too long to decode: more than ",
     "проходы картинки декодировались бы слишком долго: больше "},
    {"the picture is longer than the ", "картинка длиннее "},
    {" MB a picture may take", " МБ, допустимых для картинки"},
    {"the sound lasts ", "звук длится "},
    {" seconds, longer than the ", " с, дольше предела в "},
    {" a sound of the game may last", " с для звука игры"},
    {"the sound device refused its buffer of ", "звуковое устройство не выделило буфер на "},
    {" bytes: ", " байт: "},
    {"not enough memory", "не хватает памяти"},
    {"a value it was given is out of range", "ему передано недопустимое значение"},
    {"an unexpected failure", "непредвиденный сбой"},
};
constexpr Frame kEndings[] = {
    {": it is a directory", ": это папка, а не файл"},
    {": the file could not be read", ": файл не читается"},
    {" blocks", " блоков"},
};

// Whether a loader's message says that a file is not there at all (rather
// than there and unreadable).
bool SaysMissing(std::string_view message) {
  constexpr std::string_view kMissingEndings[] = {": file not found", ": No such file or directory"};
  if (StartsWith(message, kNotFound)) return true;
  for (std::string_view end : kMissingEndings)
    if (message.size() >= end.size() && message.substr(message.size() - end.size()) == end) return true;
  return false;
}

}  // namespace

std::string MissingDataMessage(const std::string& loaderMessage, const std::string& gameDir) {
  // A file that is there but damaged is no sign of a wrong folder: the
  // player learns what is wrong with it, not where to start the game.
  if (!SaysMissing(loaderMessage))
    return "Hoverkin не может загрузить данные игры.\n"
           "Файл повреждён или не читается: " + RussianMessage(loaderMessage) + "\n"
           "Папка игры: " + gameDir;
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
    if (const std::size_t at = out.find(f.english); at != std::string::npos) out.replace(at, f.english.size(), f.russian);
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
