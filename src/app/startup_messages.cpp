/*
 * Puts the English error sentences of the loaders and the online session into Russian and builds
 * the startup and map messages shown to the player. RussianMessage hands a message to Translate,
 * which tries a table of patterns in order; Match splits the text by a pattern, and Fill puts the
 * pieces into the Russian sentence. A piece may itself be a known reason, so Match calls back
 * through Phrase into Translate with the second table. One step counter runs through all of this
 * recursion. A message that fits no pattern comes back unchanged, so callers pass the loaders'
 * English text as it came.
 */
#include "app/startup_messages.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace hk {
namespace {

// A string shorter than the prefix is simply unequal: substr from position 0 clips its length and
// does not throw.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The trailing space belongs to the prefix, so cutting off this many characters leaves the bare
// file name. The wording has to agree with the first row of kMessages, as both recognise the same
// sentence.
constexpr std::string_view kNotFound = "Could not find ";

// The sentences our loaders say, as patterns, and their Russian. In a
// pattern '#' is a whole number (a '-' before it too), '%' any text kept as it is (a path, a name,
// the system's words), '*' a phrase put into Russian when it is one of ours
// and kept otherwise, '@' a phrase that must be one of ours. The Russian
// names what it took by position: %1 is the first.
struct Sentence {
  // Compared character by character, case and punctuation included: if a loader's sentence is
  // reworded without its row here, the player gets it in English. The four marks cannot stand for
  // themselves in a pattern, and two parts need a literal between them, because Match looks at the
  // next pattern character to see where a part may end.
  std::string_view english;
  // May use the parts in another order than the English does. A position is one digit, so %1 to %9
  // are all that can be named.
  std::string_view russian;
};

// Whole messages.
constexpr Sentence kMessages[] = {
    {"Could not find %", "Не найден файл %1"},
    {"Cannot load picture \"%\": with it the match would need # MB for its pictures, more than the # MB a match may "
     "take",
     "Не удаётся загрузить картинку \"%1\": с ней картинки матча заняли бы %2 МБ, а матчу можно не больше %3 МБ"},
    {"Cannot load picture \"%\": *", "Не удаётся загрузить картинку \"%1\": %2"},
    {"Cannot open map file \"%\": *", "Не удаётся открыть файл карты \"%1\": %2"},
    {"Cannot read map file \"%\" at @", "Не удаётся прочитать в файле карты \"%1\" %2"},
    {"Map file \"%\" ends before @", "Файл карты \"%1\" обрывается: нет поля «%2»"},
    {"Map file \"%\" has a block count of #; a map holds 0 to # blocks",
     "В файле карты \"%1\" число блоков %2, а в карте их может быть от 0 до %3"},
    {"Cannot open model file \"%\": *", "Не удаётся открыть файл модели \"%1\": %2"},
    {"Model file \"%\" line #: @ # (# kept to the field's width) cannot be used; allowed: @",
     "Файл модели \"%1\", строка %2: %3 %4 (из %5, урезанного до ширины поля) нельзя; можно %6"},
    {"Model file \"%\" line #: @ # cannot be used; allowed: @", "Файл модели \"%1\", строка %2: %3 %4 нельзя; можно %5"},
    {"\"%\" is not a valid integer value (line # of %)", "\"%1\" — не целое число (строка %2 файла %3)"},
    {"%: the track count \"%\" is not a whole number", "%1: число песен \"%2\" — не целое число"},
    {"%: the track count # is negative", "%1: число песен %2 меньше нуля"},
    {"Not enough memory to load the match on \"%\"", "Не хватает памяти, чтобы загрузить матч на карте \"%1\""},
    {"Not enough memory to go on with what the game was doing", "Не хватает памяти, чтобы продолжить"},
    {"Not enough memory to start the game", "Не хватает памяти, чтобы запустить игру"},
    {"Unknown error", "Неизвестная ошибка"},
    {"Cannot write Debug.txt (%)", "Не удаётся записать Debug.txt (%1)"},
    {"Cannot write the replay \"%\": *", "Не удаётся записать повтор \"%1\": %2"},
    {"Cannot start the video system: %", "Не удаётся запустить видео: %1"},
    {"Cannot open a window: no display could be reached", "Не удаётся открыть окно: нет доступа к экрану"},
    {"Cannot create the window: %", "Не удаётся создать окно: %1"},
    {"Cannot draw in the window: %", "Не удаётся рисовать в окне: %1"},
    {"Cannot create the screen texture: %", "Не удаётся создать текстуру экрана: %1"},
    // The online session's (the other game's own words stay as they came).
    {"the other player's game speaks protocol version #, this one version #: both need the same version of Hoverkin",
     "Игра второго игрока говорит на версии протокола %1, эта — на версии %2: нужна одна и та же версия Hoverkin"},
    {"the other player's game speaks protocol version #, this one version #",
     "Игра второго игрока говорит на версии протокола %1, эта — на версии %2"},
    {"the other player left", "Второй игрок вышел"},
    {"connection lost", "Соединение потеряно"},
    {"the address does not answer", "Адрес не отвечает"},
    {"the match's files were refused", "Файлы матча отклонены"},
    {"the match did not load", "Матч не загрузился"},
    {"the loaded matches differ", "Загруженные матчи различаются"},
    {"the loaded matches differ (pictures of other sizes?)", "Загруженные матчи различаются (картинки других размеров?)"},
    {"the match's files cannot be sent: *", "Файлы матча не отправить: %1"},
    {"the map or model names cannot be sent", "Имена карты и моделей не отправить"},
    {"the host's files are refused: *", "Файлы второго игрока отклонены: %1"},
    {"the host's match does not load here", "Матч второго игрока здесь не загружается"},
    {"desync at frame #: this peer's state hash %, the other peer's %",
     "Игры разошлись в кадре %1: хэш состояния этой игры %2, другой — %3"},
    // A file's own fault after its path (sounds, the track list): last, as
    // it takes any message with a colon whose ending is ours.
    {"%: @", "%1: %2"},
};

// Parts of messages: the reasons and the fields they name.
constexpr Sentence kPhrases[] = {
    {"file not found", "файл не найден"},
    {"the host announced no files", "второй игрок не объявил ни одного файла"},
    {"the host announced a file twice or past its count", "второй игрок объявил файл дважды или сверх их числа"},
    {"the host's file name is refused: %", "имя файла второго игрока отклонено: %1"},
    {"the host announced '%' twice", "второй игрок объявил '%1' дважды"},
    {"the host's files (# bytes) are more than the # bytes a session may receive",
     "файлы второго игрока (%1 байт) больше %2 байт, которые можно принять за сеанс"},
    {"the host's files (# bytes) are more than the cache's # bytes",
     "файлы второго игрока (%1 байт) больше %2 байт кэша"},
    {"the host's file '%' is not the one it announced", "файл второго игрока '%1' не тот, что он объявил"},
    {"the host sent a chunk of no file it announced", "второй игрок прислал часть файла, которого не объявлял"},
    {"the host sent bytes outside its file '%'", "второй игрок прислал байты за пределами своего файла '%1'"},
    {"the host sent # bytes where its file '%' has #", "второй игрок прислал %1 байт там, где в его файле '%2' их %3"},
    {"the host did not announce all its files in # s", "второй игрок не объявил все свои файлы за %1 с"},
    {"the host sent nothing for # s", "второй игрок ничего не присылал %1 с"},
    {"not a readable bitmap (*)", "картинка BMP не читается (%1)"},
    {"not a readable JPEG picture (*)", "картинка JPEG не читается (%1)"},
    {"the picture is split into too many scans: more than #", "картинка разбита на слишком много проходов: больше %1"},
    {"the picture's scans would take too long to decode: more than # blocks",
     "проходы картинки декодировались бы слишком долго: больше %1 блоков"},
    {"the picture is longer than the # MB a picture may take", "картинка длиннее %1 МБ, допустимых для картинки"},
    {"the sound lasts # seconds, longer than the # a sound of the game may last",
     "звук длится %1 с, дольше предела в %2 с для звука игры"},
    {"the sound device refused its buffer of # bytes: @", "звуковое устройство не выделило буфер на %1 байт: %2"},
    {"a value it was given is out of range", "ему передано недопустимое значение"},
    {"an unexpected failure", "непредвиденный сбой"},
    {"not enough memory", "не хватает памяти"},
    {"it is a directory", "это папка, а не файл"},
    {"it is a named pipe, not a file", "это именованный канал, а не файл"},
    {"it is a device, not a file", "это устройство, а не файл"},
    {"it is a socket, not a file", "это сокет, а не файл"},
    {"it is not a regular file", "это не обычный файл"},
    {"it is # bytes long, more than the # such a file can need", "в нём %1 байт, а такому файлу хватает %2"},
    {"it grew past the # bytes such a file can need", "он вырос больше %1 байт, которых хватает такому файлу"},
    {"the file could not be read", "файл не читается"},
    {"cannot read the file (%)", "файл не читается (%1)"},
    {"the picture has no pixels", "в картинке нет ни одной точки"},
    {"cannot convert its colours (%)", "не удаётся перевести её цвета (%1)"},
    {"not a readable bitmap (*)", "картинка BMP не читается (%1)"},
    {"not a readable JPEG picture (*)", "картинка JPEG не читается (%1)"},
    {"the picture claims an impossible size (# x #)", "у картинки невозможный размер (%1 x %2)"},
    {"the file ends inside its header", "файл обрывается в заголовке"},
    {"the file ends inside its #-byte header", "файл обрывается в заголовке из %1 байт"},
    {"its #-byte header is of no bitmap kind the game reads", "заголовок из %1 байт не относится ни к одному виду BMP, "
                                                               "который читает игра"},
    {"the file is # bytes long, but its # x # picture at # bits per pixel needs #",
     "в файле %1 байт, а картинке %2 x %3 по %4 бит на точку нужно %5"},
    {"its progressive # x # picture would need # MB to decode",
     "для прогрессивной картинки %1 x %2 нужно %3 МБ на раскодирование"},
    {"not a RIFF WAVE file", "это не файл RIFF WAVE"},
    {"no \"fmt \" chunk", "нет блока \"fmt \""},
    {"no \"data\" chunk", "нет блока \"data\""},
    {"the \"%\" chunk (# bytes) runs past the end of the file", "блок \"%1\" (%2 байт) выходит за конец файла"},
    {"the \"fmt \" chunk is # bytes long, shorter than the 16 of a wave format",
     "блок \"fmt \" длиной %1 байт, короче 16 байт формата звука"},
    {"the \"fmt \" chunk is shorter than its # extra format bytes",
     "блок \"fmt \" короче своих %1 дополнительных байт формата"},
    {"unsupported sample format (%)", "такой формат звука не поддерживается (%1)"},
    {"the sound device refused a buffer of # bytes (%)", "звуковое устройство не дало буфер в %1 байт (%2)"},
    {"the sound buffer could not be locked (%)", "звуковой буфер не удалось занять (%1)"},
    {"the sound buffer could not be filled (%)", "звуковой буфер не удалось заполнить (%1)"},
    // The fields of a map.
    {"the background number", "номер фона"},
    {"the texture set", "набор текстур"},
    {"player #'s start X", "X старта игрока %1"},
    {"player #'s start Y", "Y старта игрока %1"},
    {"the block count", "число блоков"},
    {"block #'s texture number", "номер текстуры блока %1"},
    {"block #'s X", "X блока %1"},
    {"block #'s Y", "Y блока %1"},
    // The values of a model and what they may be.
    {"fuel", "топливо"},
    {"rockets", "ракеты"},
    {"bombs", "бомбы"},
    {"frame width", "ширина кадра"},
    {"frame height", "высота кадра"},
    {"1 to 65535 (with 0 the chopper explodes at once)", "от 1 до 65535 (с 0 вертолёт сразу взрывается)"},
    {"0 to 15 (a pool holds 15)", "от 0 до 15 (больше 15 не помещается)"},
    {"1 to 63", "от 1 до 63"},
    {"1 or more", "1 или больше"},
};

// The system's reasons a file does not open, as this process words them.
struct SystemReason {
  int code;
  std::string_view russian;
};
// Keyed by error code because the English side is asked from strerror when a message is
// translated. A reason not listed here stays in the system's words where the pattern has '*', but
// makes a pattern with '@' fail.
constexpr SystemReason kSystemReasons[] = {
    {ENOENT, "нет такого файла или папки"},
    {EACCES, "нет доступа"},
    {EPERM, "действие не разрешено"},
    {EISDIR, "это папка"},
    {ENOTDIR, "часть пути — не папка"},
    {ELOOP, "слишком много символических ссылок"},
    {ENAMETOOLONG, "слишком длинное имя"},
    {EIO, "ошибка ввода-вывода"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "открыто слишком много файлов"},
    {ENOMEM, "не хватает памяти"},
};

// Patterns are matched by trying each length for each part, with a bound on
// the steps: a hostile name can make many ways to split a message, and
// beyond the bound the message is simply left in English.
constexpr int kMaxSteps = 200000;

// Declared ahead because the three functions call each other in a ring: Translate calls Match,
// Match calls Phrase, and Phrase calls Translate. The ring ends because a phrase's own '*' part is
// shorter than the phrase it stands in.
std::optional<std::string> Translate(std::string_view text, const Sentence* table, std::size_t count, int& steps);

// The text has to be a reason from its first character to its last. The system's reasons are tried
// first and cost no steps; then come the patterns of kPhrases, which may hold a phrase of their
// own: "not a readable bitmap (the file ends inside its header)" has both its outer and its inner
// part translated. Gives nullopt for text that is not ours, and the caller decides whether that
// matters.
std::optional<std::string> Phrase(std::string_view text, int& steps) {
  for (const SystemReason& r : kSystemReasons)
    if (text == std::strerror(r.code)) return std::string(r.russian);
  return Translate(text, kPhrases, std::size(kPhrases), steps);
}

// True when the whole of `text` fits the whole of `pattern`; the parts taken are then appended to
// `parts` in pattern order, already in Russian where they were translated. On false `parts` is as
// it was on entry, which lets a caller try another split with the same list. Each call handles one
// pattern character and recurses for the rest, so the depth is bounded by the pattern's length.
bool Match(std::string_view pattern, std::string_view text, std::vector<std::string>& parts, int& steps) {
  // The counter is not reset between rows or nested phrases. Once it is past the bound every
  // further call fails here, so the search unwinds without a half-translated result.
  if (++steps > kMaxSteps) return false;
  if (pattern.empty()) return text.empty();
  const char p = pattern.front();
  if (p == '#') {
    // A minus is taken only as part of a number: "-3" gives the part "-3", while a lone "-" leaves
    // n equal to sign and fails below.
    const std::size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
    std::size_t n = sign;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    if (n == sign) return false;
    // The digits stay text and are not converted, so a number of any length passes through without
    // overflow. The run is taken whole: "12" is not retried as "1" followed by "2".
    parts.emplace_back(text.substr(0, n));
    if (Match(pattern.substr(1), text.substr(n), parts, steps)) return true;
    parts.pop_back();
    return false;
  }
  // Shorter parts are tried first, and a longer one only when the rest does not fit. With "%: @"
  // and "a: b: file not found", the part "a" leaves "b: file not found", which is no phrase of
  // ours; the next colon gives "a: b" and "file not found", which is one. A part before a literal
  // has at least one character, whereas a last part may be empty.
  if (p == '%' || p == '*' || p == '@') {
    // The last part takes the rest; one before a literal ends where that
    // literal's first character could start.
    for (std::size_t n = pattern.size() == 1 ? text.size() : 1; n <= text.size(); ++n) {
      // Skips lengths that cannot work before any step or phrase lookup is spent on them. The
      // length that takes all the text gets past this test, but then fails because the next
      // literal has nothing left to match.
      if (pattern.size() > 1 && n < text.size() && text[n] != pattern[1]) continue;
      std::string part(text.substr(0, n));
      if (p != '%') {
        // Phrases are looked up before the rest of the pattern is known to fit, so a split that is
        // later dropped has still used up steps. When the lookup fails, '*' goes on with the
        // English part and '@' moves to the next length.
        if (std::optional<std::string> russian = Phrase(part, steps))
          part = std::move(*russian);
        else if (p == '@')
          continue;
      }
      parts.push_back(std::move(part));
      // The part has to be in the list before the rest is matched, since the later parts are
      // appended behind it and their positions are what %1, %2 and so on count. It is taken off
      // again when the rest does not fit.
      if (Match(pattern.substr(1), text.substr(n), parts, steps)) return true;
      parts.pop_back();
      // Without this a long text would go on trying its remaining lengths although no match can
      // succeed any more.
      if (steps > kMaxSteps) return false;
    }
    return false;
  }
  if (text.empty() || text.front() != p) return false;
  return Match(pattern.substr(1), text.substr(1), parts, steps);
}

// Walks the Russian sentence once and copies the parts in as they are. What a part brings is not
// scanned again, so a file name that contains "%1" appears as written.
std::string Fill(std::string_view russian, const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < russian.size(); ++i) {
    // A '%' without a digit from 1 to 9 after it is an ordinary character and is copied.
    if (russian[i] == '%' && i + 1 < russian.size() && russian[i + 1] >= '1' && russian[i + 1] <= '9') {
      const auto k = static_cast<std::size_t>(russian[i + 1] - '1');
      // Positions count from 1 and the list from 0: "%2" gives k = 1. A position beyond the parts
      // taken adds nothing, and its two characters are dropped.
      if (k < parts.size()) out += parts[k];
      ++i;
    } else {
      out += russian[i];
    }
  }
  return out;
}

// The first row that fits wins, so a narrow sentence has to stand above a wider one. The picture
// row about the match's MB comes before the row ending in '*', which would accept the same message
// and leave its reason in English.
std::optional<std::string> Translate(std::string_view text, const Sentence* table, std::size_t count, int& steps) {
  for (std::size_t i = 0; i < count; ++i) {
    // A new list for each row and each nested phrase, so %1 in a phrase means that phrase's own
    // first part and not the one of the sentence around it.
    std::vector<std::string> parts;
    if (Match(table[i].english, text, parts, steps)) return Fill(table[i].russian, parts);
    // Here the row may have failed for lack of steps and not for its wording. The remaining rows
    // would fail on their first step, so the search ends and the message stays in English.
    if (steps > kMaxSteps) break;
  }
  return std::nullopt;
}

// Whether a loader's message says that a file is not there at all (rather
// than there and unreadable).
bool SaysMissing(std::string_view message) {
  // The leading ": " and the test at the very end tie these to a message's reason: the same words
  // in the middle of a path do not count.
  constexpr std::string_view kMissingEndings[] = {": file not found", ": No such file or directory"};
  if (StartsWith(message, kNotFound)) return true;
  // The length is compared first because the subtraction would wrap around for a message shorter
  // than the ending, and substr would throw.
  for (std::string_view end : kMissingEndings)
    if (message.size() >= end.size() && message.substr(message.size() - end.size()) == end) return true;
  return false;
}

}  // namespace

// The text is in Russian whatever the player's language. `loaderMessage` has to be the
// untranslated one: SaysMissing knows only English wording, and a missing file reported in Russian
// would be described as damaged.
std::string MissingDataMessage(const std::string& loaderMessage, const std::string& gameDir) {
  // A file that is there but damaged is no sign of a wrong folder: the
  // player learns what is wrong with it, not where to start the game.
  if (!SaysMissing(loaderMessage))
    return "Hoverkin не может загрузить данные игры.\n"
           "Файл повреждён или не читается: " + RussianMessage(loaderMessage) + "\n"
           "Папка игры: " + gameDir;
  // Follows the words "Не хватает: ", so a bare "Could not find X" becomes "файл X" here; its full
  // translation, "Не найден файл X", would say the same thing twice. Other messages, such as a map
  // that does not open, are kept as whole translated sentences because they also say what kind of
  // file it was.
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

std::string NoSuchMapNote(const std::string& fileName, Language language) {
  return Say(language, Txt::NoSuchMap, {fileName});
}

// Begins with the text of NoSuchMapNote, so the short and the long form cannot drift apart, and
// adds a second line naming the map that stays chosen.
std::string NoSuchMapMessage(const std::string& fileName, const std::string& keptMap, Language language) {
  return NoSuchMapNote(fileName, language) + "\n" + Say(language, Txt::MapKept, {keptMap});
}

// Takes no language and always answers in Russian. Only `readerMessage` goes through the tables;
// the map's name is put in as given.
std::string UnreadableMapMessage(const std::string& mapName, const std::string& readerMessage) {
  return "Карту " + mapName + " не прочитать, с ней игра не начнётся:\n" + RussianMessage(readerMessage) +
         "\nВыберите другую карту кнопкой КАРТА.";
}

// English messages need no work, as the loaders already speak English; any other language value
// gets the Russian text.
std::string LocalMessage(const std::string& message, Language language) {
  return language == Language::English ? message : RussianMessage(message);
}

// Each message starts with a fresh count of steps, so a costly one does not use up the next one's.
// Only whole messages are looked up: a reason standing alone, such as "file not found", fits no
// row of kMessages and is returned in English.
std::string RussianMessage(const std::string& message) {
  int steps = 0;
  if (std::optional<std::string> russian = Translate(message, kMessages, std::size(kMessages), steps))
    return *russian;
  return message;
}

}  // namespace hk
