/*
 * Keeps the game's texts in two constant tables, Russian and English, and finds a text by using
 * its Txt value as the index into the table of the chosen language. That works only because the
 * compile-time checks hold both tables to the order of the enum. The short form of Say hands out a
 * view of the stored text; the long form builds a new string and puts arguments in place of the
 * markers %1 to %9. The remaining functions choose a Language from the locale variables or from a
 * two-letter code. Nothing here changes at run time, so calls need no order.
 */
#include "runtime/texts.h"

#include <array>
#include <cstdlib>

namespace hk {
namespace {

// One row of a table. The id is there for the check in InOrder and for the reader; Say goes by the
// row's position and does not look at it. A wrong id therefore stops the build instead of showing
// a wrong text.
struct Entry {
  Txt id;
  // A view of a string literal, which lives as long as the program, so Say can hand it out without
  // copying. It may not be empty, since InOrder refuses such a row; a text that should show next
  // to nothing still needs a character, as NoPadButton has its "-".
  std::string_view text;
};
// Count stands for the number of texts, so it has to stay the last name in the enum, and the names
// before it have to count up from 0 without gaps. If the last text has the value 9, Count is 10
// and the good indexes are 0 to 9. InOrder compares the length of each table with this number.
constexpr std::size_t kCount = static_cast<std::size_t>(Txt::Count);

// A new text needs a name in Txt before Count and a row at the same place in both tables. The
// array takes its length from the rows written here, so a forgotten row makes it shorter and
// InOrder notices. Spaces at the start or end of a text, as in ChooserFolder or SettingsKeptAs,
// belong to it, because Say copies them as they stand. No plural forms are worked out either: a
// text with a number in it has to read well with any number, which is why the number often follows
// a colon.
constexpr Entry kRussian[] = {
    {Txt::MenuHint, "Enter: выбрать   Стрелки: перейти   Esc: выход   F1: помощь"},
    {Txt::QuitQuestion, "Выйти из игры?"},
    {Txt::QuitAnswers, "Esc или Enter: да    любая другая клавиша: нет"},
    {Txt::MapLabel, "Карта:"},
    {Txt::SeatPerson, "человек"},
    {Txt::SeatComputer, "компьютер (%1)"},
    {Txt::LevelEasyWord, "лёгкий"},
    {Txt::LevelNormalWord, "средний"},
    {Txt::LevelHardWord, "сильный"},
    {Txt::WinsOfPlayer1, "Побед у игрока 1 - "},
    {Txt::WinsOfPlayer2, "Побед у игрока 2 - "},
    {Txt::Paused, "ПАУЗА"},
    {Txt::PausedResume, "P, Pause или Start на пульте: продолжить"},
    {Txt::PausedLeave, "Esc: выйти в меню"},
    {Txt::LeaveQuestion, "Выйти в меню?"},
    {Txt::LeaveAnswers, "Esc или Enter: да    любая другая клавиша: нет"},
    {Txt::WinnerIs, "Победил игрок %1"},
    {Txt::Score, "Счёт %1 : %2"},
    {Txt::AnyKeyToMenu, "Любая клавиша: в меню"},
    {Txt::SeriesWinnerIs, "Игрок %1 выиграл серию!"},
    {Txt::SeriesTitle, "Серия до %1 побед"},
    {Txt::HelpTitle, "Помощь"},
    {Txt::Player1, "Игрок 1"},
    {Txt::Player2, "Игрок 2"},
    {Txt::ControlRight, "Вправо"},
    {Txt::ControlDown, "Вниз"},
    {Txt::ControlUp, "Вверх"},
    {Txt::ControlLeft, "Влево"},
    {Txt::ControlGun, "Пулемёт"},
    {Txt::ControlRocket, "Ракета"},
    {Txt::ControlBomb, "Бомба"},
    {Txt::HelpPause, "P, Pause или Start на пульте: пауза"},
    {Txt::HelpLeave, "Esc: выйти в меню"},
    {Txt::HelpMenu, "Меню: стрелки, Enter, Esc"},
    {Txt::HelpKeysInSettings, "Клавиши меняются в настройках"},
    {Txt::HelpClose, "F1 или Esc: закрыть"},
    {Txt::MusicVolume, "Громкость музыки"},
    {Txt::EffectsVolume, "Громкость эффектов"},
    {Txt::Stereo, "Стереоэффекты"},
    {Txt::Screen, "Экран"},
    {Txt::WindowScale, "Масштаб окна"},
    {Txt::MatchFormatRow, "Формат"},
    {Txt::LanguageRow, "Язык"},
    {Txt::On, "Вкл"},
    {Txt::Off, "Выкл"},
    {Txt::FullScreen, "Во весь экран"},
    {Txt::InWindow, "В окне"},
    {Txt::LargestScale, "Наибольший"},
    {Txt::KeysHeader, "Клавиши"},
    {Txt::PadHeader, "Пульт"},
    {Txt::Pad1, "Пульт 1"},
    {Txt::Pad2, "Пульт 2"},
    {Txt::Plays, "Играет"},
    {Txt::Level, "Уровень"},
    {Txt::Person, "Человек"},
    {Txt::Computer, "Компьютер"},
    {Txt::LevelEasy, "Лёгкий"},
    {Txt::LevelNormal, "Средний"},
    {Txt::LevelHard, "Сильный"},
    {Txt::ResetButton, "По умолчанию"},
    {Txt::DoneButton, "Готово"},
    {Txt::PressKey, "Нажмите клавишу"},
    {Txt::PressPadButton, "Кнопка?"},
    {Txt::NoPadButton, "-"},
    {Txt::BoundTwice, "Красным: клавиша назначена дважды"},
    {Txt::SettingsCapturingHint, "Нажмите клавишу для этого действия, Esc - отмена"},
    {Txt::SettingsPadCapturingHint, "Нажмите кнопку пульта для этого действия, Esc - отмена"},
    {Txt::SettingsHint, "Стрелки - выбор и значение, Enter - изменить, Esc - назад"},
    {Txt::FormatSingle, "Одиночные матчи"},
    {Txt::FormatFirstTo3, "До 3 побед"},
    {Txt::FormatFirstTo5, "До 5 побед"},
    {Txt::LanguageName, "Русский"},
    {Txt::OnlineTitle, "Игра по сети"},
    {Txt::OnlineWaiting, "Ожидание второго игрока..."},
    {Txt::OnlineConnecting, "Подключение..."},
    {Txt::OnlineHost, "Создать игру"},
    {Txt::OnlineHostNote, "Второй игрок подключится к порту %1"},
    {Txt::OnlineJoinLabel, "Присоединиться к адресу:"},
    {Txt::OnlineJoinNote, "Присоединиться: Enter (адрес или адрес:порт)"},
    {Txt::Back, "Назад"},
    {Txt::OnlineHosted, "Игра создана. Порт %1"},
    {Txt::OnlineAddresses, "Адреса этого компьютера:"},
    {Txt::OnlineConnectingTo, "Подключение к %1"},
    {Txt::Cancel, "Отменить"},
    {Txt::ToMenu, "В меню"},
    {Txt::OnlineConnected, "Соединение установлено"},
    {Txt::OnlineYouArePlayer, "Вы - Игрок %1"},
    {Txt::Disconnect, "Отключиться"},
    {Txt::OnlineOpenHint, "Стрелки - выбор, Enter - выполнить, Esc - назад"},
    {Txt::OnlineClosedHint, "Стрелки - выбор, Enter - выполнить, Esc - в меню"},
    {Txt::OnlineStatusPrefix, "Игра по сети: "},
    {Txt::OnlineStatusYouAre, "Игра по сети: вы - Игрок %1"},
    {Txt::OnlinePort, "Порт %1"},
    {Txt::OnlineAddress, "Адрес %1"},
    {Txt::OnlineHostStarts, "Enter на кнопке \"Игра\" начнёт матч"},
    {Txt::OnlinePeerStarts, "Матч начнёт первый игрок"},
    {Txt::OnlineYou, "вы"},
    {Txt::OnlinePeer, "игрок по сети"},
    {Txt::OnlineLost, "Соединение потеряно"},
    {Txt::OnlinePeerClosed, "Второй игрок закрыл игру"},
    {Txt::OnlinePeerSilent, "Второй игрок не отвечает"},
    {Txt::OnlineAddressSilent, "Адрес не отвечает"},
    {Txt::OnlineRefused, "Соединение отклонено"},
    {Txt::OnlineDesync, "Игры разошлись"},
    {Txt::OnlineWaitingPeer, "Ожидание соперника... %1 с"},
    {Txt::OnlineGoesOn, "Матч продолжится, как только связь вернётся"},
    {Txt::OnlineRtt, "Пинг"},
    {Txt::OnlineDelay, "Задержка ввода"},
    {Txt::OnlineRollback, "Откат (посл./макс.)"},
    {Txt::OnlineLoss, "Потери (туда/оттуда)"},
    {Txt::OnlineWaited, "Ожидание"},
    {Txt::OnlineLeaveQuestion, "Выйти из матча?"},
    {Txt::OnlineLeaveAnswers, "Esc или Enter: да    другая клавиша: нет"},
    {Txt::ChooserTitle, "Карты Hoverkin (*.hmf)"},
    {Txt::ChooserFolder, "Папка: "},
    {Txt::ChooserEmpty, "Здесь нет карт"},
    {Txt::ChooserNoPicture, "Нет картинки"},
    {Txt::ChooserFileName, "Имя файла:"},
    {Txt::ChooserHint, "Enter: открыть   Esc: отмена"},
    {Txt::ChooserOpen, "Открыть"},
    {Txt::ChooserCancel, "Отмена"},
    {Txt::NoSuchMap, "Нет такой карты: %1"},
    {Txt::MapKept, "Остаётся карта %1."},
    {Txt::OnlinePortBusy, "Не удалось открыть порт %1 (он занят?)"},
    {Txt::OnlineBadAddress, "Неверный адрес \"%1\": нужно ИМЯ или ИМЯ:ПОРТ"},
    {Txt::OnlineIPv6, "Адрес IPv6 \"%1\" не подходит: сетевая библиотека игры (ENet 1.3.17) знает только IPv4"},
    {Txt::OnlineNoSuchHost, "Не удалось подключиться к \"%1\": адрес не найден"},
    {Txt::ReplayUnplayable, "Повтор %1 не воспроизводится: %2"},
    {Txt::PageDownloadReplay, "Скачать запись"},
    {Txt::PageOpenReplay, "Открыть запись..."},
    {Txt::BoxCloseHint, "Enter, Esc или пробел: закрыть"},
    {Txt::BoxClosesSoon, "Игра закроется через 15 с. Любая клавиша или щелчок: закрыть сейчас."},
    {Txt::UnknownError, "Неизвестная ошибка"},
    {Txt::RoomHost, "Создать комнату"},
    {Txt::RoomServerIs, "Сервер комнат %1"},
    {Txt::RoomNoServer, "Сервер комнат: [online] server в settings.ini или --server АДРЕС"},
    {Txt::RoomCodeLabel, "Войти по коду (Enter) или смотреть матч комнаты:"},
    {Txt::RoomWatch, "Смотреть"},
    {Txt::LanGames, "Игры в локальной сети"},
    {Txt::RoomCreating, "Создание комнаты..."},
    {Txt::RoomCreated, "Комната создана. Код комнаты:"},
    {Txt::RoomTellCode, "Второй игрок: \"Войти по коду\" на сервере %1"},
    {Txt::RoomLinkIs, "Или ссылка: %1"},
    {Txt::RoomCopyLink, "Скопировать ссылку"},
    {Txt::RoomLinkCopied, "Ссылка скопирована"},
    {Txt::RoomAwaitingMatch, "Ожидание матча в комнате %1 на сервере %2"},
    {Txt::RoomEntering, "Вход в комнату %1 на сервере %2"},
    {Txt::RoomAndPath, "Комната %1, связь %2"},
    {Txt::RoomWatchers, "Смотрят: %1"},
    {Txt::RoomIs, "Комната %1"},
    {Txt::RoomPathAndWatchers, "   связь %1, смотрят: %2"},
    {Txt::RoomPathDirect, "напрямую"},
    {Txt::RoomPathRelay, "через сервер"},
    {Txt::RoomPathRow, "Связь"},
    {Txt::RoomWatchersRow, "Смотрят"},
    {Txt::RoomNoAnswer, "Сервер комнат не отвечает"},
    {Txt::RoomUnavailable, "Комнаты с таким кодом нет, или она уже занята"},
    {Txt::RoomServerFull, "На сервере комнат нет свободного места"},
    {Txt::RoomOldVersion, "Сервер комнат другой версии"},
    {Txt::RoomNotAllowed, "Сервер комнат отказал"},
    {Txt::RoomClosed, "Сервер комнат закрыл соединение"},
    {Txt::RoomDamaged, "Сервер комнат прислал неверные данные"},
    {Txt::RoomGone, "Комната недоступна"},
    {Txt::WatchCannotShow, "Матч не показать"},
    {Txt::WatchDamaged, "данные повреждены"},
    {Txt::WatchStopped, "Просмотр прерван"},
    {Txt::WatchOver, "Матч окончен"},
    {Txt::WatchFrameApart, "кадр %1 разошёлся с матчем игроков"},
    {Txt::RoomServerUnset, "Сервер комнат не задан: [online] server в settings.ini или hoverkin --server АДРЕС"},
    {Txt::RoomBadCode, "Неверный код комнаты \"%1\": 6 букв и цифр"},
    {Txt::RoomBadServer, "Неверный адрес сервера комнат \"%1\""},
    {Txt::RoomServerNotFound, "Не удалось связаться с сервером комнат \"%1\": адрес не найден"},
    {Txt::LanSearching, "Поиск игр в локальной сети..."},
    {Txt::LanHint, "Стрелки - выбор, Enter - присоединиться, Esc - назад"},
    {Txt::SettingsLine, "строка %1: %2"},
    {Txt::SettingsNotText, "это не текст"},
    {Txt::SettingsBadHeader, "неверный заголовок раздела; строки под ним пропущены"},
    {Txt::SettingsNoEquals, "нет знака «=»"},
    {Txt::SettingsNoName, "нет имени перед «=»"},
    {Txt::SettingsBadValue, "неверное значение %1 для %2"},
    {Txt::SettingsBytes, "%1 байт"},
    {Txt::SettingsNotAFile, "это не файл"},
    {Txt::SettingsTooBig, "файл слишком велик (%1, а файл настроек бывает не больше %2)"},
    {Txt::SettingsReadError, "ошибка чтения: %1"},
    {Txt::SettingsTooBigRead, "файл слишком велик (больше %1)"},
    {Txt::SettingsAllCopiesTaken, "рядом уже лежат все %1 его копий (%2 … %3)"},
    {Txt::SettingsKeptAs, " Этот файл не будет перезаписан: при сохранении настроек он останется рядом как %1."},
    {Txt::SettingsNotKept, " Этот файл не будет перезаписан, а настройки не сохранятся, пока %1: уберите ненужные."},
    {Txt::SettingsUnreadableNoSave, "Не удалось прочитать настройки из %1: %2. Игра идёт с настройками по умолчанию, а сохранить их туда не получится."},
    {Txt::SettingsUnreadable, "Не удалось прочитать настройки из %1: %2. Игра идёт с настройками по умолчанию."},
    {Txt::SettingsMoreLines, "; и ещё строк: %1"},
    {Txt::SettingsLinesSkipped, "В файле настроек %1 есть строки, которые игра не поняла (%2). Они пропущены, остальные настройки действуют."},
    {Txt::SettingsNoFolder, "Не удалось сохранить настройки: не задана папка настроек (нет ни XDG_CONFIG_HOME, ни HOME)."},
    {Txt::SettingsSaveFailed, "Не удалось сохранить настройки в %1: %2"},
    {Txt::SettingsFolderFailed, "Не удалось создать папку %1: %2"},
    {Txt::SettingsWouldBeTooBig, "они заняли бы %1, больше, чем читается (%2); прежний файл оставлен как был"},
    {Txt::SettingsNotAFileThere, "на этом месте не файл"},
    {Txt::SettingsOldNotRead, "прежний файл не прочитан целиком, а %1"},
    {Txt::SettingsCopyFailed, "не удалось сохранить копию прежнего файла, не прочитанного целиком: %1"},
    {Txt::CmdDataNeedsFolder, "после --data нужна папка с данными игры"},
    {Txt::CmdComputerBad, "после --computer нужен ИГРОК[:УРОВЕНЬ]: игрок 1 или 2, уровень easy, normal или hard, а не «%1»"},
    {Txt::CmdComputerNeeds, "после --computer нужен ИГРОК[:УРОВЕНЬ]"},
    {Txt::CmdReplayNeedsFile, "после --replay нужен один ФАЙЛ"},
    {Txt::CmdHostPort, "--host: порт от 1 до 65535"},
    {Txt::CmdJoinNeeds, "после --join нужен адрес: АДРЕС[:ПОРТ]"},
    {Txt::CmdServerNeeds, "после --server нужен адрес сервера комнат: АДРЕС[:ПОРТ]"},
    {Txt::CmdUnknown, "неизвестный параметр «%1»"},
    {Txt::CmdReplayNoComputer, "--replay проигрывает записанный матч, без --computer"},
    {Txt::CmdHostAndJoin, "--host и --join вместе нельзя"},
    {Txt::CmdReplayNotOnline, "--replay проигрывает записанный матч, не по сети"},
    {Txt::CmdNoDataFolder, "нет доступа к папке данных «%1»: %2"},
    {Txt::CmdUsageLine, "Использование: hoverkin [--data ПАПКА] [--classic | --modern] [--computer ИГРОК[:УРОВЕНЬ]]... [--replay ФАЙЛ] [--host [ПОРТ] | --join АДРЕС[:ПОРТ]] [--server АДРЕС[:ПОРТ]] [--help] [--version]\n"},
    {Txt::CmdUsage,
     "Дуэль вертолётов для двух игроков на одной клавиатуре.\n"
     "\n"
     "  --data ПАПКА  папка с данными игры (Maps, Models, Data, Sound, Music);\n"
     "                без него игра берёт текущую папку\n"
     "  --classic     классический вид игры, без паузы, экрана победителя\n"
     "                и чистого звука\n"
     "  --modern      все удобства (так и без параметров)\n"
     "  --computer ИГРОК[:УРОВЕНЬ]\n"
     "                за игрока (1 или 2) летает компьютер; УРОВЕНЬ easy,\n"
     "                normal (так и без него) или hard; на этот запуск\n"
     "                вместо выбора в настройках (Играет, Уровень)\n"
     "  --replay ФАЙЛ проиграть записанный матч\n"
     "  --host [ПОРТ] игра по сети: ждать второго игрока (порт 7641, если не указан)\n"
     "  --join АДРЕС[:ПОРТ]\n"
     "                игра по сети: присоединиться к игре на АДРЕС\n"
     "  --server АДРЕС[:ПОРТ]\n"
     "                сервер комнат для игры по коду (порт 7642, если не указан);\n"
     "                на этот запуск вместо [online] server в settings.ini\n"
     "  -h, --help    эта справка\n"
     "  --version     версия игры\n"
     "\n"
     "Из папки сборки: cd build/game && ../src/hoverkin\n"},
};

// Row for row the same ids as kRussian. Callers pass the same arguments whatever the language, so
// a marker has to mean the same thing in both tables, though it may stand elsewhere in the
// sentence: with "2" for %1, WinnerIs gives "Player 2 wins" here, while the Russian text has the
// number at its end. The compile-time check looks at ids and at empty texts, not at markers, so
// compare those by eye when a text is changed.
constexpr Entry kEnglish[] = {
    {Txt::MenuHint, "Enter: choose   Arrows: move   Esc: quit   F1: help"},
    {Txt::QuitQuestion, "Quit the game?"},
    {Txt::QuitAnswers, "Esc or Enter: yes    any other key: no"},
    {Txt::MapLabel, "Map:"},
    {Txt::SeatPerson, "person"},
    {Txt::SeatComputer, "computer (%1)"},
    {Txt::LevelEasyWord, "easy"},
    {Txt::LevelNormalWord, "normal"},
    {Txt::LevelHardWord, "hard"},
    {Txt::WinsOfPlayer1, "Player 1 wins - "},
    {Txt::WinsOfPlayer2, "Player 2 wins - "},
    {Txt::Paused, "PAUSED"},
    {Txt::PausedResume, "P, Pause or Start on a pad: go on"},
    {Txt::PausedLeave, "Esc: leave to the menu"},
    {Txt::LeaveQuestion, "Leave to the menu?"},
    {Txt::LeaveAnswers, "Esc or Enter: yes    any other key: no"},
    {Txt::WinnerIs, "Player %1 wins"},
    {Txt::Score, "Score %1 : %2"},
    {Txt::AnyKeyToMenu, "Any key: to the menu"},
    {Txt::SeriesWinnerIs, "Player %1 wins the series!"},
    {Txt::SeriesTitle, "First to %1 wins"},
    {Txt::HelpTitle, "Help"},
    {Txt::Player1, "Player 1"},
    {Txt::Player2, "Player 2"},
    {Txt::ControlRight, "Right"},
    {Txt::ControlDown, "Down"},
    {Txt::ControlUp, "Up"},
    {Txt::ControlLeft, "Left"},
    {Txt::ControlGun, "Gun"},
    {Txt::ControlRocket, "Rocket"},
    {Txt::ControlBomb, "Bomb"},
    {Txt::HelpPause, "P, Pause or Start on a pad: pause"},
    {Txt::HelpLeave, "Esc: leave to the menu"},
    {Txt::HelpMenu, "Menu: arrows, Enter, Esc"},
    {Txt::HelpKeysInSettings, "Keys are changed in the settings"},
    {Txt::HelpClose, "F1 or Esc: close"},
    {Txt::MusicVolume, "Music volume"},
    {Txt::EffectsVolume, "Effects volume"},
    {Txt::Stereo, "Stereo effects"},
    {Txt::Screen, "Screen"},
    {Txt::WindowScale, "Window scale"},
    {Txt::MatchFormatRow, "Format"},
    {Txt::LanguageRow, "Language"},
    {Txt::On, "On"},
    {Txt::Off, "Off"},
    {Txt::FullScreen, "Full screen"},
    {Txt::InWindow, "In a window"},
    {Txt::LargestScale, "Largest"},
    {Txt::KeysHeader, "Keys"},
    {Txt::PadHeader, "Pad"},
    {Txt::Pad1, "Pad 1"},
    {Txt::Pad2, "Pad 2"},
    {Txt::Plays, "Plays"},
    {Txt::Level, "Level"},
    {Txt::Person, "Person"},
    {Txt::Computer, "Computer"},
    {Txt::LevelEasy, "Easy"},
    {Txt::LevelNormal, "Normal"},
    {Txt::LevelHard, "Hard"},
    {Txt::ResetButton, "Defaults"},
    {Txt::DoneButton, "Done"},
    {Txt::PressKey, "Press a key"},
    {Txt::PressPadButton, "Button?"},
    {Txt::NoPadButton, "-"},
    {Txt::BoundTwice, "In red: a key bound twice"},
    {Txt::SettingsCapturingHint, "Press the key for this action, Esc - cancel"},
    {Txt::SettingsPadCapturingHint, "Press the pad button for this action, Esc - cancel"},
    {Txt::SettingsHint, "Arrows - choose and change, Enter - change, Esc - back"},
    {Txt::FormatSingle, "Single matches"},
    {Txt::FormatFirstTo3, "First to 3 wins"},
    {Txt::FormatFirstTo5, "First to 5 wins"},
    {Txt::LanguageName, "English"},
    {Txt::OnlineTitle, "Online game"},
    {Txt::OnlineWaiting, "Waiting for the other player..."},
    {Txt::OnlineConnecting, "Connecting..."},
    {Txt::OnlineHost, "Host a game"},
    {Txt::OnlineHostNote, "The other player connects to port %1"},
    {Txt::OnlineJoinLabel, "Join the address:"},
    {Txt::OnlineJoinNote, "Join: Enter (address or address:port)"},
    {Txt::Back, "Back"},
    {Txt::OnlineHosted, "Game hosted. Port %1"},
    {Txt::OnlineAddresses, "This computer's addresses:"},
    {Txt::OnlineConnectingTo, "Connecting to %1"},
    {Txt::Cancel, "Cancel"},
    {Txt::ToMenu, "To the menu"},
    {Txt::OnlineConnected, "Connected"},
    {Txt::OnlineYouArePlayer, "You are player %1"},
    {Txt::Disconnect, "Disconnect"},
    {Txt::OnlineOpenHint, "Arrows - choose, Enter - do, Esc - back"},
    {Txt::OnlineClosedHint, "Arrows - choose, Enter - do, Esc - to the menu"},
    {Txt::OnlineStatusPrefix, "Online: "},
    {Txt::OnlineStatusYouAre, "Online: you are player %1"},
    {Txt::OnlinePort, "Port %1"},
    {Txt::OnlineAddress, "Address %1"},
    {Txt::OnlineHostStarts, "Enter on the \"Game\" button starts the match"},
    {Txt::OnlinePeerStarts, "The first player starts the match"},
    {Txt::OnlineYou, "you"},
    {Txt::OnlinePeer, "online player"},
    {Txt::OnlineLost, "Connection lost"},
    {Txt::OnlinePeerClosed, "The other player closed the game"},
    {Txt::OnlinePeerSilent, "The other player does not answer"},
    {Txt::OnlineAddressSilent, "The address does not answer"},
    {Txt::OnlineRefused, "Connection refused"},
    {Txt::OnlineDesync, "The games went apart"},
    {Txt::OnlineWaitingPeer, "Waiting for the other player... %1 s"},
    {Txt::OnlineGoesOn, "The match goes on as soon as the link is back"},
    {Txt::OnlineRtt, "Ping"},
    {Txt::OnlineDelay, "Input delay"},
    {Txt::OnlineRollback, "Rollback (last/max)"},
    {Txt::OnlineLoss, "Loss (to/from)"},
    {Txt::OnlineWaited, "Waited"},
    {Txt::OnlineLeaveQuestion, "Leave the match?"},
    {Txt::OnlineLeaveAnswers, "Esc or Enter: yes    any other key: no"},
    {Txt::ChooserTitle, "Hoverkin maps (*.hmf)"},
    {Txt::ChooserFolder, "Folder: "},
    {Txt::ChooserEmpty, "No maps here"},
    {Txt::ChooserNoPicture, "No picture"},
    {Txt::ChooserFileName, "File name:"},
    {Txt::ChooserHint, "Enter: open   Esc: cancel"},
    {Txt::ChooserOpen, "Open"},
    {Txt::ChooserCancel, "Cancel"},
    {Txt::NoSuchMap, "No such map: %1"},
    {Txt::MapKept, "The map stays %1."},
    {Txt::OnlinePortBusy, "Cannot open port %1 (is it taken?)"},
    {Txt::OnlineBadAddress, "Bad address \"%1\": NAME or NAME:PORT is needed"},
    {Txt::OnlineIPv6, "The IPv6 address \"%1\" cannot be used: the game's network library (ENet 1.3.17) knows IPv4 only"},
    {Txt::OnlineNoSuchHost, "Cannot connect to \"%1\": the address is not found"},
    {Txt::ReplayUnplayable, "The replay %1 does not play: %2"},
    {Txt::PageDownloadReplay, "Download replay"},
    {Txt::PageOpenReplay, "Open replay..."},
    {Txt::BoxCloseHint, "Enter, Esc or Space: close"},
    {Txt::BoxClosesSoon, "The game closes in 15 s. Any key or click: close now."},
    {Txt::UnknownError, "Unknown error"},
    {Txt::RoomHost, "Create a room"},
    {Txt::RoomServerIs, "Room server %1"},
    {Txt::RoomNoServer, "Room server: [online] server in settings.ini or --server ADDRESS"},
    {Txt::RoomCodeLabel, "Join by code (Enter) or watch the room's match:"},
    {Txt::RoomWatch, "Watch"},
    {Txt::LanGames, "Games on the local network"},
    {Txt::RoomCreating, "Creating a room..."},
    {Txt::RoomCreated, "Room created. The room's code:"},
    {Txt::RoomTellCode, "The other player: \"Join by code\" on the server %1"},
    {Txt::RoomLinkIs, "Or the link: %1"},
    {Txt::RoomCopyLink, "Copy the link"},
    {Txt::RoomLinkCopied, "The link is copied"},
    {Txt::RoomAwaitingMatch, "Waiting for the match of room %1 on the server %2"},
    {Txt::RoomEntering, "Entering room %1 on the server %2"},
    {Txt::RoomAndPath, "Room %1, link %2"},
    {Txt::RoomWatchers, "Watching: %1"},
    {Txt::RoomIs, "Room %1"},
    {Txt::RoomPathAndWatchers, "   link %1, watching: %2"},
    {Txt::RoomPathDirect, "direct"},
    {Txt::RoomPathRelay, "through the server"},
    {Txt::RoomPathRow, "Link"},
    {Txt::RoomWatchersRow, "Watching"},
    {Txt::RoomNoAnswer, "The room server does not answer"},
    {Txt::RoomUnavailable, "No room has that code, or it is taken"},
    {Txt::RoomServerFull, "The room server has no room left"},
    {Txt::RoomOldVersion, "The room server is of another version"},
    {Txt::RoomNotAllowed, "The room server refused"},
    {Txt::RoomClosed, "The room server closed the connection"},
    {Txt::RoomDamaged, "The room server sent bad data"},
    {Txt::RoomGone, "The room is not available"},
    {Txt::WatchCannotShow, "The match cannot be shown"},
    {Txt::WatchDamaged, "the data is damaged"},
    {Txt::WatchStopped, "Watching stopped"},
    {Txt::WatchOver, "The match is over"},
    {Txt::WatchFrameApart, "frame %1 went apart from the players' match"},
    {Txt::RoomServerUnset, "No room server is set: [online] server in settings.ini or hoverkin --server ADDRESS"},
    {Txt::RoomBadCode, "Bad room code \"%1\": 6 letters and digits"},
    {Txt::RoomBadServer, "Bad room server address \"%1\""},
    {Txt::RoomServerNotFound, "Cannot reach the room server \"%1\": the address is not found"},
    {Txt::LanSearching, "Looking for games on the local network..."},
    {Txt::LanHint, "Arrows - choose, Enter - join, Esc - back"},
    {Txt::SettingsLine, "line %1: %2"},
    {Txt::SettingsNotText, "it is not text"},
    {Txt::SettingsBadHeader, "a bad section header; the lines under it are left out"},
    {Txt::SettingsNoEquals, "no «=» sign"},
    {Txt::SettingsNoName, "no name before «=»"},
    {Txt::SettingsBadValue, "the value %1 does not fit %2"},
    {Txt::SettingsBytes, "%1 bytes"},
    {Txt::SettingsNotAFile, "it is not a file"},
    {Txt::SettingsTooBig, "the file is too large (%1, and a settings file is at most %2)"},
    {Txt::SettingsReadError, "read error: %1"},
    {Txt::SettingsTooBigRead, "the file is too large (more than %1)"},
    {Txt::SettingsAllCopiesTaken, "all %1 of its copies already lie beside it (%2 … %3)"},
    {Txt::SettingsKeptAs, " This file will not be overwritten: when the settings are saved it stays beside them as %1."},
    {Txt::SettingsNotKept, " This file will not be overwritten, and the settings will not be saved while %1: remove those not needed."},
    {Txt::SettingsUnreadableNoSave, "Cannot read the settings from %1: %2. The game goes on with the default settings, and they cannot be saved there."},
    {Txt::SettingsUnreadable, "Cannot read the settings from %1: %2. The game goes on with the default settings."},
    {Txt::SettingsMoreLines, "; and %1 more lines"},
    {Txt::SettingsLinesSkipped, "The settings file %1 has lines the game did not understand (%2). They are left out; the other settings hold."},
    {Txt::SettingsNoFolder, "Cannot save the settings: no settings folder is set (neither XDG_CONFIG_HOME nor HOME)."},
    {Txt::SettingsSaveFailed, "Cannot save the settings to %1: %2"},
    {Txt::SettingsFolderFailed, "Cannot create the folder %1: %2"},
    {Txt::SettingsWouldBeTooBig, "they would take %1, more than is read (%2); the old file is left as it was"},
    {Txt::SettingsNotAFileThere, "what is there is not a file"},
    {Txt::SettingsOldNotRead, "the old file was not read whole, and %1"},
    {Txt::SettingsCopyFailed, "cannot keep a copy of the old file, not read whole: %1"},
    {Txt::CmdDataNeedsFolder, "--data needs the folder of the game's data"},
    {Txt::CmdComputerBad, "--computer needs PLAYER[:LEVEL]: player 1 or 2, level easy, normal or hard, not «%1»"},
    {Txt::CmdComputerNeeds, "--computer needs PLAYER[:LEVEL]"},
    {Txt::CmdReplayNeedsFile, "--replay needs one FILE"},
    {Txt::CmdHostPort, "--host: a port from 1 to 65535"},
    {Txt::CmdJoinNeeds, "--join needs an address: ADDRESS[:PORT]"},
    {Txt::CmdServerNeeds, "--server needs the address of a room server: ADDRESS[:PORT]"},
    {Txt::CmdUnknown, "unknown option «%1»"},
    {Txt::CmdReplayNoComputer, "--replay plays a recorded match, without --computer"},
    {Txt::CmdHostAndJoin, "--host and --join cannot go together"},
    {Txt::CmdReplayNotOnline, "--replay plays a recorded match, not online"},
    {Txt::CmdNoDataFolder, "no access to the data folder «%1»: %2"},
    {Txt::CmdUsageLine, "Usage: hoverkin [--data FOLDER] [--classic | --modern] [--computer PLAYER[:LEVEL]]... [--replay FILE] [--host [PORT] | --join ADDRESS[:PORT]] [--server ADDRESS[:PORT]] [--help] [--version]\n"},
    {Txt::CmdUsage,
     "A helicopter duel for two players at one keyboard.\n"
     "\n"
     "  --data FOLDER the folder of the game's data (Maps, Models, Data, Sound, Music);\n"
     "                without it the game takes the current folder\n"
     "  --classic     the classic look of the game, without the pause, the winner's\n"
     "                screen and the clean sound\n"
     "  --modern      all the comforts (as without options)\n"
     "  --computer PLAYER[:LEVEL]\n"
     "                the computer flies for the player (1 or 2); LEVEL easy,\n"
     "                normal (also without it) or hard; for this run\n"
     "                instead of the choice in the settings (Plays, Level)\n"
     "  --replay FILE play a recorded match\n"
     "  --host [PORT] online: wait for the other player (port 7641 unless given)\n"
     "  --join ADDRESS[:PORT]\n"
     "                online: join the game at ADDRESS\n"
     "  --server ADDRESS[:PORT]\n"
     "                the room server for games by code (port 7642 unless given);\n"
     "                for this run instead of [online] server in settings.ini\n"
     "  -h, --help    this help\n"
     "  --version     the game's version\n"
     "\n"
     "From the build folder: cd build/game && ../src/hoverkin\n"},
};

// Each table lists every id once, in the order of the enum: checked when
// compiled, so no text can be missing from either language.
template <std::size_t N>
constexpr bool InOrder(const Entry (&table)[N]) {
  // N comes from the array itself, so this catches a table with rows missing or left over. The
  // loop alone would not: a table that lacks only its last rows still has each remaining row at
  // its own index, would pass, and Say would then read past its end for the missing ids.
  if (N != kCount) return false;
  // Row i has to hold the id with the value i. Two rows swapped at 4 and 5 fail at i = 4. A row
  // written twice fails too, since its id can match only one index. Refusing empty texts here also
  // means that an empty answer from the short form of Say has one cause, an id out of range.
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(table[i].id) != i || table[i].text.empty()) return false;
  // Getting here means that there are exactly kCount rows and that row i holds id i, so each id is
  // listed once and direct indexing is right.
  return true;
}
// Evaluated by the compiler, which is why the tables and InOrder are constexpr. The message does
// not say which row is wrong: look for the first one whose id departs from the enum, for a missing
// or extra row, or for an empty text, as all of these end in the same message.
static_assert(InOrder(kRussian), "the Russian table must list every text, in the order of Txt");
// Each table is checked against the enum and not against the other, but together the two checks
// prove that row i means the same text in both. This is what lets Say pick the table by language
// and use one index for either.
static_assert(InOrder(kEnglish), "the English table must list every text, in the order of Txt");

// Tells whether a locale name means English, in either letter case. The name must not be null; an
// empty one is simply not English. So "en", "EN", "en_GB.UTF-8" and "en-US" are accepted, while
// "C", "POSIX" and "ru_RU.UTF-8" are not.
bool IsEnglish(const char* value) {
  // The tests run from left to right and stop at the first that fails, so a short name is not read
  // past its end: for "e" the second character is the closing zero and the third is not looked at.
  // The third character has to end the language part of the name, so a longer word such as "eng"
  // is refused although it begins with the same letters.
  return (value[0] == 'e' || value[0] == 'E') && (value[1] == 'n' || value[1] == 'N') &&
         (value[2] == '\0' || value[2] == '_' || value[2] == '.' || value[2] == '@' || value[2] == '-');
}

}  // namespace

// The plain text of an id, with any markers still in it. The view points at a literal and stays
// good for the rest of the program, so callers may keep it.
std::string_view Say(Language language, Txt id) {
  const auto i = static_cast<std::size_t>(id);
  // Refuses Txt::Count itself and any value cast from outside the enum; a negative one becomes a
  // huge unsigned number and is caught by the same test. The answer is then an empty view and not
  // a read past the table.
  if (i >= kCount) return {};
  // Any value other than English gets the Russian text, so a further language would need its own
  // table, its own static_assert and a choice here.
  return language == Language::English ? kEnglish[i].text : kRussian[i].text;
}

// Fills the markers of a text: Score with the arguments "3" and "1" turns "Score %1 : %2" into
// "Score 3 : 1". Arguments are numbered by their place in the list, not by the order of the
// markers in the text, so a translation may use them in another order or more than once. The
// result is a string of its own, and the views in args need to live only for the call. An id out
// of range gives an empty string.
std::string Say(Language language, Txt id, std::initializer_list<std::string_view> args) {
  const std::string_view text = Say(language, id);
  std::string out;
  // Goes through the text byte by byte. This does not break the Russian letters: in UTF-8 all
  // bytes of a longer character are 0x80 or above, so none of them can be taken for a percent sign
  // or a digit. Only the table's text is searched and not what is put in, so a file name that
  // itself contains "%1" comes out unchanged.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length is tested before the next character is read, so a percent sign at the very end is
    // safe to meet. One that is not followed by 1 to 9 is ordinary text: "50%", "%0" and "%%" are
    // copied as they stand. A marker has one digit only, so "%12" is the first argument followed
    // by a "2".
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      // Markers count from 1 and the list from 0: "%1" gives k = 0 and "%9" gives k = 8.
      const auto k = static_cast<std::size_t>(text[i + 1] - '1');
      // A marker without an argument leaves nothing in its place: Score with only "3" becomes
      // "Score 3 : ". Arguments that no marker asks for are ignored. An initializer_list has no
      // index operator, hence the step from begin().
      if (k < args.size()) out += *(args.begin() + k);
      // Steps over the digit, as the loop's own increment passes only the percent sign. Without
      // this, "%1" filled with "7" would come out as "71". It stands outside the test above, so
      // the digit is dropped even when the argument is missing.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The parameters are in the order in which POSIX ranks the variables: LC_ALL over LC_MESSAGES over
// LANG. The first that is set and not empty decides alone, whether it names English or not. With
// "C" in lcAll and "en_US.UTF-8" in lang the answer is Russian, because lang is never reached;
// with an empty lcAll, a null lcMessages and "en_GB" in lang it is English.
Language LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang})
    if (value && *value) return IsEnglish(value) ? Language::English : Language::Russian;
  // Reached only when all three are null or empty.
  return Language::Russian;
}

// Reads the environment anew on every call and keeps nothing, so a caller that wants a steady
// answer should hold on to the result. The pointers from getenv are used only until
// LanguageFromLocale returns, which matters because a later change of the environment may make
// them invalid.
Language SystemLanguage() {
  // All three arguments have the same type, so the compiler would not notice two of them swapped;
  // the order here has to follow the parameters, highest rank first.
  return LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// The counterpart of LanguageFromCode: the code given here for Russian or English is read back
// there as the same language. The two have to be changed together, or a code written with one
// could not be read with the other.
std::string_view LanguageCode(Language language) { return language == Language::English ? "en" : "ru"; }

// Stricter than LanguageFromLocale: it takes a bare code only, so "EN" and "ru" are fine while
// "en_GB" is refused. It also does not fall back to Russian; an empty optional lets the caller
// tell an unknown code from a choice of Russian.
std::optional<Language> LanguageFromCode(std::string_view code) {
  // Has to come first, as the next line reads both characters without further tests. It turns away
  // an empty code as well.
  if (code.size() != 2) return std::nullopt;
  // In ASCII a capital letter differs from its small one only in the bit 0x20, so setting that bit
  // gives the small letter: 'R' is 0x52 and becomes 0x72, 'r'. Small letters stay as they are.
  // Other characters may change too, but none of them turns into one of the letters compared
  // below, since only 0x52 and 0x72 can give 0x72. Unlike tolower, this does not depend on the C
  // locale.
  const char a = static_cast<char>(code[0] | 0x20), b = static_cast<char>(code[1] | 0x20);
  if (a == 'r' && b == 'u') return Language::Russian;
  if (a == 'e' && b == 'n') return Language::English;
  // Two characters, but neither known code: "de" ends here, and so does a mix such as "rn",
  // because both letters must match the same language.
  return std::nullopt;
}

}  // namespace hk
