// The game's command line and the words it uses when things go wrong.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "app/startup_messages.h"
#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"
#include "runtime/utf8.h"

namespace hk {
namespace {

// One row of the parser table: the words after the program name, then what the parsed fields must
// hold. The rows fill these members by position, so changing their order changes what every row
// below claims. A row with `error` set is checked for a refusal alone, and its other values are
// not compared.
struct ArgsCase {
  std::vector<const char*> args;
  bool help, version, modern;
  const char* dataDir;
  bool error;
};
class CommandLineTest : public ::testing::TestWithParam<ArgsCase> {};

// The row is turned into a program's argument list, parsed once, and compared field by field.
TEST_P(CommandLineTest, ParsesAsALinuxProgramShould) {
  const ArgsCase c = GetParam();
  // The parser takes the first word as the program name, which is why a row without words is
  // accepted while a bare "map.hmf" is refused. Unlike the argv of main, this list has no closing
  // null pointer, so the parser may rely on the count alone.
  std::vector<const char*> argv{"hoverkin"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const CommandLine parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  // Only whether there is an error matters here; the exact wording is checked in the language
  // tests further down. The text is streamed so that an unexpected refusal explains itself.
  EXPECT_EQ(!parsed.error.empty(), c.error) << parsed.error;
  // Nothing is promised about the other fields after a refusal, so they are left unread.
  if (c.error) return;
  EXPECT_EQ(parsed.help, c.help);
  EXPECT_EQ(parsed.version, c.version);
  EXPECT_EQ(parsed.modern, c.modern);
  EXPECT_EQ(parsed.dataDir, c.dataDir);
}

// The rows fix three rules. The modern presentation is on unless --classic turns it off, and a
// later --modern turns it on again. The data folder may follow as its own word or after an equals
// sign, and either form without a folder is refused. Unknown options and bare file names are
// refused rather than skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(ArgsCase{{}, false, false, true, "", false},
                      ArgsCase{{"--help"}, true, false, true, "", false},
                      ArgsCase{{"-h"}, true, false, true, "", false},
                      ArgsCase{{"--version"}, false, true, true, "", false},
                      ArgsCase{{"--classic"}, false, false, false, "", false},
                      ArgsCase{{"--classic", "--modern"}, false, false, true, "", false},
                      ArgsCase{{"--data", "/srv/game"}, false, false, true, "/srv/game", false},
                      ArgsCase{{"--data=/srv/game", "--classic"}, false, false, false, "/srv/game", false},
                      ArgsCase{{"--data"}, false, false, true, "", true},
                      ArgsCase{{"--data="}, false, false, true, "", true},
                      ArgsCase{{"--fullscreen"}, false, false, true, "", true},
                      ArgsCase{{"map.hmf"}, false, false, true, "", true}));

// The option list is kept by hand, here and in the English test below, so a new option has to be
// added to both or its missing help goes unnoticed.
TEST(CommandLine, TheHelpNamesEveryOption) {
  const std::string usage = UsageText();
  for (const char* option : {"--data", "--classic", "--modern", "--computer", "--replay", "--host", "--join", "--server", "--help",
                             "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// The computer players and the replay come through the same parser.
TEST(CommandLine, ComputerAndReplay) {
  // The count of 6 is the program name and the five words after it. --classic stands between the
  // two computers to show that options may be mixed in any order without ending the list.
  const char* both[] = {"hoverkin", "--computer", "2:hard", "--classic", "--computer", "1"};
  const CommandLine c = ParseCommandLine(6, both);
  EXPECT_EQ(c.error, "");
  // This has to stop the test on failure, since the next lines index both entries.
  ASSERT_EQ(c.computers.size(), 2u);
  // The entries keep the order in which they were typed, not the order of the players: player 2
  // was named first and stays first.
  EXPECT_EQ(c.computers[0].player, 2);
  EXPECT_EQ(c.computers[0].level, ai::Level::Hard);
  EXPECT_EQ(c.computers[1].player, 1);
  // "1" names no level, so the level falls back to Normal.
  EXPECT_EQ(c.computers[1].level, ai::Level::Normal);
  EXPECT_FALSE(c.modern);
  const char* replay[] = {"hoverkin", "--replay", "a.hkr"};
  EXPECT_EQ(ParseCommandLine(3, replay).replayFile, "a.hkr");
  // The refused forms are a missing value, a player other than 1 or 2, an unknown level, a second
  // --replay, and a replay together with a computer player, since a recorded match already holds
  // both sides' play.
  const std::vector<std::vector<const char*>> wrong = {
      {"hoverkin", "--computer"},          {"hoverkin", "--computer", "3"},
      {"hoverkin", "--computer", "2:ace"}, {"hoverkin", "--replay"},
      {"hoverkin", "--replay", "a.hkr", "--replay", "b.hkr"},
      {"hoverkin", "--replay", "a.hkr", "--computer", "2"}};
  // The last word of the row is enough to tell in the output which one was accepted by mistake.
  for (const auto& args : wrong)
    EXPECT_NE(ParseCommandLine(static_cast<int>(args.size()), args.data()).error, "") << args.back();
  EXPECT_NE(UsageLine().find("--computer"), std::string::npos);
}

// Every refusal of the command line speaks the game's language, and quotes
// what was typed only as printable text.
TEST(CommandLine, RefusalsAreRussianAndQuotePrintably) {
  // Besides missing values, ports out of range and options that exclude each other, two rows carry
  // raw bytes. In the --fullscreen row, 0xED opens a UTF-8 sequence that the next byte does not
  // continue, and that next byte starts the terminal sequence for clearing the screen. In the last
  // row, 0xFF can occur nowhere in UTF-8. Quoted as typed, they would garble the message or act on
  // the terminal that prints it.
  const std::vector<std::vector<const char*>> wrong = {
      {"hoverkin", "--computer"},
      {"hoverkin", "--computer", "3"},
      {"hoverkin", "--computer", "2:ace"},
      {"hoverkin", "--replay"},
      {"hoverkin", "--replay", "a.hkr", "--computer", "2"},
      {"hoverkin", "--replay", "a.hkr", "--host"},
      {"hoverkin", "--host", "--join", "x"},
      {"hoverkin", "--host", "99999"},
      {"hoverkin", "--join"},
      {"hoverkin", "--server"},
      {"hoverkin", "--server", "a b"},
      {"hoverkin", "--server", "h:0"},
      {"hoverkin", "--data"},
      {"hoverkin", "--fullscreen\xED\x1B[2J"},
      {"hoverkin", "--computer", "2:\xFFhard"}};
  for (const auto& args : wrong) {
    const std::string error = ParseCommandLine(static_cast<int>(args.size()), args.data()).error;
    // One such letter is enough to pass, so this shows that the refusal has a Russian part, not
    // that the whole sentence is translated.
    EXPECT_NE(error.find("\xD0"), std::string::npos) << "no Cyrillic in: " << error;  // А..п start with D0
    // Printable is applied to the finished refusal and must change nothing. Had a raw byte from
    // the command line reached the sentence, the two texts would differ. It also means that
    // Printable has to leave the Cyrillic letters as they are.
    EXPECT_EQ(Printable(error, error.size()), error) << "not printable: " << error;
  }
}

// With an English locale the refusals and the help are English; the Russian
// ones above stay the default.
TEST(CommandLine, EnglishRefusalsAndHelp) {
  // `english` is the complete refusal, compared letter by letter, so any rewording of a message
  // has to be repeated here.
  struct Case {
    std::vector<const char*> args;
    const char* english;
  };
  const Case cases[] = {
      {{"--data"}, "--data needs the folder of the game's data"},
      {{"--computer"}, "--computer needs PLAYER[:LEVEL]"},
      {{"--computer", "2:ace"}, "--computer needs PLAYER[:LEVEL]: player 1 or 2, level easy, normal or hard, not «2:ace»"},
      {{"--replay"}, "--replay needs one FILE"},
      {{"--host", "99999"}, "--host: a port from 1 to 65535"},
      {{"--join"}, "--join needs an address: ADDRESS[:PORT]"},
      {{"--server"}, "--server needs the address of a room server: ADDRESS[:PORT]"},
      {{"--fullscreen"}, "unknown option «--fullscreen»"},
      {{"--replay", "a.hkr", "--computer", "2"}, "--replay plays a recorded match, without --computer"},
      {{"--host", "--join", "x"}, "--host and --join cannot go together"},
      {{"--replay", "a.hkr", "--host"}, "--replay plays a recorded match, not online"},
  };
  // Each row is parsed twice from the same words, first with English asked for and then with no
  // language given.
  for (const Case& c : cases) {
    std::vector<const char*> argv{"hoverkin"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const int argc = static_cast<int>(argv.size());
    EXPECT_EQ(ParseCommandLine(argc, argv.data(), Language::English).error, c.english);
    // Leaving out the language must still give Russian, so callers that do not pass one keep their
    // wording.
    EXPECT_NE(ParseCommandLine(argc, argv.data()).error.find("\xD0"), std::string::npos) << c.english;
  }
  const std::string usage = UsageText(Language::English);
  // A search backwards from position 0 can match only at position 0, so this asks whether the text
  // begins with these words, not whether they appear somewhere in it.
  EXPECT_EQ(usage.rfind("Usage: hoverkin [--data FOLDER]", 0), 0u) << usage;
  EXPECT_EQ(UsageLine(Language::English).rfind("Usage: ", 0), 0u);
  for (const char* option : {"--data", "--classic", "--modern", "--computer", "--replay", "--host", "--join", "--server", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // Russian letters start with one of two bytes in UTF-8: 0xD0 for А to п and 0xD1 for р to я.
  // Finding Russian needs only one of them, but proving its absence needs both, hence this line
  // and the next.
  EXPECT_EQ(usage.find('\xD0'), std::string::npos) << usage;
  EXPECT_EQ(usage.find('\xD1'), std::string::npos) << usage;
  EXPECT_EQ(UsageText().rfind("Использование: hoverkin [--data ПАПКА]", 0), 0u);
}

// A message as it is thrown and the text the player should read. When both are the same, the
// message is one the translation does not know and has to pass through untouched. The same pairs
// serve the translation tests and the error box test.
struct Translation {
  const char* english;
  const char* russian;
};
// The fixture is filled twice, from the loaders' table and from the online table, so the two
// instantiations need different prefixes.
class RussianMessageTest : public ::testing::TestWithParam<Translation> {};

// A sentence is recognised by its fixed words, while paths, names and numbers are carried over.
// Known reasons are translated too: "file not found" becomes Russian, but "bad header" stays as it
// came inside a Russian sentence. The path "/g/a: b/gun.wav" contains a colon and a space itself,
// so cutting at the first such pair would split the path instead of finding the reason after it.
TEST_P(RussianMessageTest, OurSentencesAreRussianAndPathsAndReasonsStay) {
  EXPECT_EQ(RussianMessage(GetParam().english), GetParam().russian);
}

// Every sentence our loaders throw, as the modern presentation shows it: our
// words in Russian, the paths and names kept as they came.
const Translation kLoaderMessages[] = {
        Translation{"Could not find /g/Sound/gun.wav", "Не найден файл /g/Sound/gun.wav"},
        Translation{"Cannot open map file \"/g/Maps/x.hmf\": No such file or directory",
                    "Не удаётся открыть файл карты \"/g/Maps/x.hmf\": нет такого файла или папки"},
        Translation{"Cannot open map file \"/g/Maps\": it is a directory",
                    "Не удаётся открыть файл карты \"/g/Maps\": это папка, а не файл"},
        Translation{"Cannot open map file \"/g/m.hmf\": it is 9000000 bytes long, more than the 1048576 such a file can need",
                    "Не удаётся открыть файл карты \"/g/m.hmf\": в нём 9000000 байт, а такому файлу хватает 1048576"},
        Translation{"Cannot read map file \"/g/m.hmf\" at block 3's texture number",
                    "Не удаётся прочитать в файле карты \"/g/m.hmf\" номер текстуры блока 3"},
        Translation{"Map file \"/g/m.hmf\" ends before player 2's start Y",
                    "Файл карты \"/g/m.hmf\" обрывается: нет поля «Y старта игрока 2»"},
        Translation{"Map file \"/g/m.hmf\" has a block count of -5; a map holds 0 to 10000 blocks",
                    "В файле карты \"/g/m.hmf\" число блоков -5, а в карте их может быть от 0 до 10000"},
        Translation{"Map file \"/g/m.hmf\" has a block count of 20000; a map holds 0 to 10000 blocks",
                    "В файле карты \"/g/m.hmf\" число блоков 20000, а в карте их может быть от 0 до 10000"},
        Translation{"Cannot open model file \"/g/Models/A/Model.txt\": file not found",
                    "Не удаётся открыть файл модели \"/g/Models/A/Model.txt\": файл не найден"},
        Translation{"Model file \"/g/M.txt\" line 5: rockets 16 cannot be used; allowed: 0 to 15 (a pool holds 15)",
                    "Файл модели \"/g/M.txt\", строка 5: ракеты 16 нельзя; можно от 0 до 15 (больше 15 не помещается)"},
        Translation{"Model file \"/g/M.txt\" line 8: frame width 0 (256 kept to the field's width) cannot be used; "
                    "allowed: 1 to 63",
                    "Файл модели \"/g/M.txt\", строка 8: ширина кадра 0 (из 256, урезанного до ширины поля) нельзя; "
                    "можно от 1 до 63"},
        Translation{"\"abc\" is not a valid integer value (line 3 of /g/M.txt)",
                    "\"abc\" — не целое число (строка 3 файла /g/M.txt)"},
        Translation{"Cannot load picture \"/g/a.bmp\": bad header", "Не удаётся загрузить картинку \"/g/a.bmp\": bad header"},
        Translation{"Cannot load picture \"/g/a.bmp\": file not found",
                    "Не удаётся загрузить картинку \"/g/a.bmp\": файл не найден"},
        Translation{"Cannot load picture \"/g/a.bmp\": not a readable bitmap (the file ends inside its header)",
                    "Не удаётся загрузить картинку \"/g/a.bmp\": картинка BMP не читается (файл обрывается в заголовке)"},
        Translation{"Cannot load picture \"/g/a.bmp\": not a readable bitmap (x)",
                    "Не удаётся загрузить картинку \"/g/a.bmp\": картинка BMP не читается (x)"},
        Translation{"Cannot load picture \"/g/1.jpg\": with it the match would need 600 MB for its pictures, more than "
                    "the 512 MB a match may take",
                    "Не удаётся загрузить картинку \"/g/1.jpg\": с ней картинки матча заняли бы 600 МБ, а матчу можно "
                    "не больше 512 МБ"},
        Translation{"/g/Music/Songs.num: the file could not be read", "/g/Music/Songs.num: файл не читается"},
        Translation{"/g/Music/Songs.num: the track count \"x\" is not a whole number",
                    "/g/Music/Songs.num: число песен \"x\" — не целое число"},
        Translation{"/g/Sound/gun.wav: not a RIFF WAVE file", "/g/Sound/gun.wav: это не файл RIFF WAVE"},
        Translation{"/g/a: b/gun.wav: it is a named pipe, not a file",
                    "/g/a: b/gun.wav: это именованный канал, а не файл"},
        Translation{"Not enough memory to load the match on \"/g/Maps/x.hmf\"",
                    "Не хватает памяти, чтобы загрузить матч на карте \"/g/Maps/x.hmf\""},
        Translation{"Cannot open a window: no display could be reached", "Не удаётся открыть окно: нет доступа к экрану"},
        Translation{"Cannot write Debug.txt (SetDisplayMode: Generic failure.)",
                    "Не удаётся записать Debug.txt (SetDisplayMode: Generic failure.)"},
        Translation{"Cannot load picture \"/g/B.jpg\": the picture is split into too many scans: more than 100",
                    "Не удаётся загрузить картинку \"/g/B.jpg\": картинка разбита на слишком много проходов: больше 100"},
        Translation{"Cannot load picture \"/g/B.jpg\": the picture's scans would take too long to decode: more than "
                    "12 blocks",
                    "Не удаётся загрузить картинку \"/g/B.jpg\": проходы картинки декодировались бы слишком долго: "
                    "больше 12 блоков"},
        Translation{"Cannot load picture \"/g/B.jpg\": the picture is longer than the 8 MB a picture may take",
                    "Не удаётся загрузить картинку \"/g/B.jpg\": картинка длиннее 8 МБ, допустимых для картинки"},
        Translation{"/g/Sound/gun.wav: the sound device refused its buffer of 6 bytes: not enough memory",
                    "/g/Sound/gun.wav: звуковое устройство не выделило буфер на 6 байт: не хватает памяти"},
        Translation{"/g/x: something of a peer", "/g/x: something of a peer"},
        Translation{"something else entirely", "something else entirely"},
};

// The error box test further down reads this same table, so one new row checks both the
// translation and what is shown.
INSTANTIATE_TEST_SUITE_P(Messages, RussianMessageTest, ::testing::ValuesIn(kLoaderMessages));

// The online session's reasons, as the modern presentation's online screen
// shows them; the other game's own words stay as they came.
const Translation kOnlineMessages[] = {
    Translation{"the other player's game speaks protocol version 3, this one version 4: both need the same version of "
                "Hoverkin",
                "Игра второго игрока говорит на версии протокола 3, эта — на версии 4: нужна одна и та же версия Hoverkin"},
    Translation{"the host's files are refused: the host did not announce all its files in 10 s",
                "Файлы второго игрока отклонены: второй игрок не объявил все свои файлы за 10 с"},
    Translation{"the host's files are refused: the host sent 5 bytes where its file 'Maps/A.hmf' has 9",
                "Файлы второго игрока отклонены: второй игрок прислал 5 байт там, где в его файле 'Maps/A.hmf' их 9"},
    Translation{"the host's files are refused: the host's files (300 bytes) are more than the cache's 200 bytes",
                "Файлы второго игрока отклонены: файлы второго игрока (300 байт) больше 200 байт кэша"},
    Translation{"the loaded matches differ (pictures of other sizes?)",
                "Загруженные матчи различаются (картинки других размеров?)"},
    Translation{"desync at frame 149: this peer's state hash 0x00000000000000aa, the other peer's 0x00000000000000bb",
                "Игры разошлись в кадре 149: хэш состояния этой игры 0x00000000000000aa, другой — 0x00000000000000bb"},
    Translation{"a reason the other game made up", "a reason the other game made up"},
};
// A refusal of files has two parts, a fixed opening and a reason after it, and both are
// translated. For 5 bytes sent where the file has 9, the file name and both numbers have to appear
// in the Russian sentence in their right places.
INSTANTIATE_TEST_SUITE_P(Online, RussianMessageTest, ::testing::ValuesIn(kOnlineMessages));

// What the player reads when a loader throws while the game runs: the modern
// presentation's box in Russian, the classic one's with the loader's own
// words, unchanged.
class ShownErrorTest : public ::testing::TestWithParam<Translation> {};

// Every loader message is thrown through the real handler path in both presentations, which shows
// that the translation is applied when the box is shown and not when the error is thrown.
TEST_P(ShownErrorTest, ModernShowsRussianAndClassicTheClassicText) {
  // Each round builds its own platform and form, so the list of shown errors starts empty and a
  // box from the first round cannot be counted in the second.
  for (const bool modern : {true, false}) {
    HeadlessPlatform platform;
    // The form is given the platform, so the platform is declared first: locals are destroyed in
    // reverse order, and the form goes before what it was built on.
    TfrmDD form(platform);
    // The presentation has to be chosen before the handler runs, because the wording of the box
    // depends on it.
    form.presentation.modern = modern;
    // RunHandler catches the exception, shows it and answers false, so nothing escapes into the
    // test. The lambda needs no capture because GetParam is a static function of the fixture.
    EXPECT_FALSE(RunHandler(form, [] { throw std::runtime_error(GetParam().english); }));
    // One failure must give exactly one box. The test stops here otherwise, as the next line reads
    // the first entry.
    ASSERT_EQ(platform.errors.size(), 1u);
    EXPECT_EQ(platform.errors[0], modern ? GetParam().russian : GetParam().english) << (modern ? "modern" : "classic");
  }
}

// The prefix may repeat the one used above because it belongs to a different fixture.
INSTANTIATE_TEST_SUITE_P(Messages, ShownErrorTest, ::testing::ValuesIn(kLoaderMessages));

// A name built to make many ways of splitting a message is still answered
// at once, in English if need be.
TEST(RussianMessage, AHostileNameIsAnsweredInBoundedTime) {
  // The repeated piece is the very mark that separates a quoted path from its reason. With 130
  // copies in the path, 130 in the reason and the real one between them, the message has 261
  // places to cut. A matcher that tries every pair of them makes about 34,000 attempts, and each
  // further free part multiplies that again.
  std::string name;
  for (int i = 0; i < 130; ++i) name += "\": ";
  const std::string message = "Cannot load picture \"" + name + "\": " + name;
  // No time is measured: a matcher that tries too many ways would show up as a test that does not
  // finish. Any text will do as the answer, as long as there is one.
  EXPECT_FALSE(RussianMessage(message).empty());
}

// The message has to name the missing file, the folder that was searched and the option that
// points to another folder. The line break in the first two searches proves that the path ends
// there with nothing added to it.
TEST(MissingData, TheMessageSaysWhatWhereAndHow) {
  const std::string m = MissingDataMessage("Could not find /home/u/x/Sound/button.wav", "/home/u/x");
  EXPECT_NE(m.find("Не хватает: файл /home/u/x/Sound/button.wav\n"), std::string::npos) << m;
  EXPECT_NE(m.find("в папке: /home/u/x\n"), std::string::npos) << m;
  EXPECT_NE(m.find("hoverkin --data ПАПКА"), std::string::npos) << m;
}

// A file that is there but damaged is told as damaged, with its reason, and
// the player is not sent to look for the data folder; one that is not there
// is told as missing, whichever loader says so.
struct DataFault {
  const char* loader;
  // This one flag decides the heading and whether the --data hint is given.
  bool missing;
  // A part the message must contain, not the whole of it, so rows can check just the piece that
  // matters.
  const char* said;
};
class DataFaultTest : public ::testing::TestWithParam<DataFault> {};

// The two outcomes exclude each other. A missing file gets the "missing" heading and the --data
// hint, and a damaged one gets the "damaged" heading and neither of the others. Checking for
// absence as well as presence catches a message that says both.
TEST_P(DataFaultTest, DamagedIsNotMissing) {
  const std::string m = MissingDataMessage(GetParam().loader, "/g");
  EXPECT_NE(m.find(GetParam().said), std::string::npos) << m;
  EXPECT_EQ(m.find("Не хватает") != std::string::npos, GetParam().missing) << m;
  EXPECT_EQ(m.find("hoverkin --data") != std::string::npos, GetParam().missing) << m;
  EXPECT_EQ(m.find("Файл повреждён или не читается: ") != std::string::npos, !GetParam().missing) << m;
}

// The reason decides, not the loader's opening words. "Cannot load picture" counts as missing when
// it ends in "file not found" and as damaged when it ends in "not a readable bitmap". Likewise a
// map path that is a directory does exist, so it is not missing, although opening it fails just as
// it does for an absent file.
INSTANTIATE_TEST_SUITE_P(
    Loaders, DataFaultTest,
    ::testing::Values(
        DataFault{"/g/Sound/button.wav: not a RIFF WAVE file", false, "/g/Sound/button.wav: это не файл RIFF WAVE"},
        DataFault{"/g/Sound/button.wav: the sound lasts 61 seconds, longer than the 60 a sound of the game may last",
                  false, "/g/Sound/button.wav: звук длится 61 с, дольше предела в 60 с для звука игры"},
        DataFault{"Cannot load picture \"/g/Data/Hud/Game.bmp\": not a readable bitmap (x)", false,
                  "Не удаётся загрузить картинку \"/g/Data/Hud/Game.bmp\": картинка BMP не читается (x)"},
        DataFault{"Cannot open map file \"/g/Maps\": it is a directory", false, "это папка, а не файл"},
        DataFault{"Could not find /g/Sound/button.wav", true, "Не хватает: файл /g/Sound/button.wav"},
        DataFault{"Cannot load picture \"/g/Data/Brenhold.jpg\": file not found", true,
                  "Не хватает: Не удаётся загрузить картинку \"/g/Data/Brenhold.jpg\": файл не найден"},
        DataFault{"Cannot open map file \"/g/Maps/A.hmf\": No such file or directory", true, "/g/Maps/A.hmf"}));

}  // namespace
}  // namespace hk

namespace hk {
namespace {

// --host [PORT] and --join ADDRESS[:PORT], 7641 when no port is given.
struct OnlineCase {
  // The words after the program name, as in the first table of this file.
  std::vector<const char*> args;
  bool host, join;
  const char* address;
  int port;  // -1: refused
};
class OnlineArgs : public ::testing::TestWithParam<OnlineCase> {};

// Follows the same steps as the first parser test, but for the online options.
TEST_P(OnlineArgs, HostAndJoin) {
  const OnlineCase c = GetParam();
  std::vector<const char*> argv{"hoverkin"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const CommandLine parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  // A negative port marks a row that must be refused, so this compares two yes-or-no answers. Such
  // rows end at the next line, and their other values are never read.
  EXPECT_EQ(!parsed.error.empty(), c.port < 0) << parsed.error;
  if (c.port < 0) return;
  EXPECT_EQ(parsed.host, c.host);
  EXPECT_EQ(parsed.join, c.join);
  // The address is expected without its port: "example.org:9000" has to come apart into the name
  // here and 9000 in the next check.
  EXPECT_EQ(parsed.joinAddress, c.address);
  EXPECT_EQ(parsed.port, c.port);
}

// The port after --host is optional, so the parser has to look at the next word before taking it:
// in "--host --classic" that word is an option and the port stays 7641. 70000 is refused because
// ports end at 65535, and ":9000" because it has a port but no address. Hosting excludes both
// joining and replaying.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnlineArgs,
    ::testing::Values(OnlineCase{{"--host"}, true, false, "", 7641},
                      OnlineCase{{"--host", "9000"}, true, false, "", 9000},
                      OnlineCase{{"--host", "--classic"}, true, false, "", 7641},
                      OnlineCase{{"--join", "10.0.0.2"}, false, true, "10.0.0.2", 7641},
                      OnlineCase{{"--join", "example.org:9000"}, false, true, "example.org", 9000},
                      OnlineCase{{"--host", "70000"}, false, false, "", -1},
                      OnlineCase{{"--join"}, false, false, "", -1},
                      OnlineCase{{"--join", ":9000"}, false, false, "", -1},
                      OnlineCase{{"--host", "--join", "a"}, false, false, "", -1},
                      OnlineCase{{"--host", "--replay", "x.hkr"}, false, false, "", -1}));

}  // namespace
}  // namespace hk
