// The words our code shows the player, one table per language. Every text of
// our screens, overlays, help and boxes is looked up here by its id; the
// classic presentation always speaks Russian, as the classic game did.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

enum class Language : std::uint8_t { Russian, English };

// Ids of the texts, in the order both tables list them.
enum class Txt : std::uint16_t {
  // The menu.
  MenuHint,
  QuitQuestion,
  QuitAnswers,
  MapLabel,
  SeatPerson,
  SeatComputer,  // %1: the level's word
  LevelEasyWord,
  LevelNormalWord,
  LevelHardWord,
  WinsOfPlayer1,
  WinsOfPlayer2,
  // The comforts over a match.
  Paused,
  PausedResume,
  PausedLeave,
  LeaveQuestion,
  LeaveAnswers,
  WinnerIs,        // %1: the player's number
  Score,           // %1 : %2
  AnyKeyToMenu,
  SeriesWinnerIs,  // %1: the player's number
  SeriesTitle,     // %1: the wins the format asks for
  // The help.
  HelpTitle,
  Player1,
  Player2,
  ControlRight,
  ControlDown,
  ControlUp,
  ControlLeft,
  ControlGun,
  ControlRocket,
  ControlBomb,
  HelpPause,
  HelpLeave,
  HelpMenu,
  HelpKeysInSettings,
  HelpClose,
  // The settings screen.
  MusicVolume,
  EffectsVolume,
  Stereo,
  Screen,
  WindowScale,
  MatchFormatRow,
  LanguageRow,
  On,
  Off,
  FullScreen,
  InWindow,
  LargestScale,
  KeysHeader,
  PadHeader,
  Pad1,
  Pad2,
  Plays,
  Level,
  Person,
  Computer,
  LevelEasy,
  LevelNormal,
  LevelHard,
  ResetButton,
  DoneButton,
  PressKey,
  PressPadButton,
  NoPadButton,
  BoundTwice,
  SettingsCapturingHint,
  SettingsPadCapturingHint,
  SettingsHint,
  FormatSingle,
  FormatFirstTo3,
  FormatFirstTo5,
  LanguageName,  // the language's own name, as the row shows it
  // The online screen and session.
  OnlineTitle,
  OnlineWaiting,
  OnlineConnecting,
  OnlineHost,
  OnlineHostNote,  // %1: the port
  OnlineJoinLabel,
  OnlineJoinNote,
  Back,
  OnlineHosted,  // %1: the port
  OnlineAddresses,
  OnlineConnectingTo,  // %1: the address
  Cancel,
  ToMenu,
  OnlineConnected,
  OnlineYouArePlayer,  // %1
  Disconnect,
  OnlineOpenHint,
  OnlineClosedHint,
  OnlineStatusPrefix,   // "Игра по сети: "
  OnlineStatusYouAre,   // %1
  OnlinePort,           // %1
  OnlineAddress,        // %1
  OnlineHostStarts,
  OnlinePeerStarts,
  OnlineYou,
  OnlinePeer,
  OnlineLost,
  OnlinePeerClosed,
  OnlinePeerSilent,
  OnlineAddressSilent,
  OnlineRefused,
  OnlineDesync,
  OnlineWaitingPeer,  // %1: seconds
  OnlineWaitingKeys,  // %1: seconds waited
  OnlineGoesOnKeys,
  OnlineGoesOn,
  OnlineRtt,
  OnlineDelay,
  OnlineRollback,
  OnlineLoss,
  OnlineWaited,
  OnlineLeaveQuestion,
  OnlineLeaveAnswers,
  // The map chooser.
  ChooserTitle,
  ChooserFolder,
  ChooserEmpty,
  ChooserNoPicture,
  ChooserFileName,
  ChooserHint,
  ChooserOpen,
  ChooserCancel,
  NoSuchMap,   // %1: the file name
  MapKept,     // %1: the map kept
  OnlinePortBusy,     // %1: the port
  OnlineBadAddress,   // %1: the address
  OnlineIPv6,         // %1: the host
  OnlineNoSuchHost,   // %1: the host
  // Replays.
  ReplayUnplayable,  // %1: the file, %2: why
  // The page's own menu entries.
  PageDownloadReplay,
  PageOpenReplay,
  // Boxes.
  BoxCloseHint,
  BoxClosesSoon,
  UnknownError,
  // Rooms of a room server, watching a room's match, the local network.
  RoomHost,
  RoomServerIs,
  RoomNoServer,
  RoomCodeLabel,
  RoomWatch,
  LanGames,
  RoomCreating,
  RoomCreated,
  RoomTellCode,
  RoomLinkIs,
  RoomCopyLink,
  RoomLinkCopied,
  RoomAwaitingMatch,
  RoomEntering,
  RoomAndPath,
  RoomWatchers,
  RoomIs,
  RoomPathAndWatchers,
  RoomPathDirect,
  RoomPathRelay,
  RoomPathRow,
  RoomWatchersRow,
  RoomNoAnswer,
  RoomUnavailable,
  RoomServerFull,
  RoomOldVersion,
  RoomNotAllowed,
  RoomClosed,
  RoomDamaged,
  RoomGone,
  WatchCannotShow,
  WatchDamaged,
  WatchStopped,
  WatchOver,
  WatchFrameApart,
  RoomServerUnset,
  RoomBadCode,
  RoomBadServer,
  RoomServerNotFound,
  LanSearching,
  LanHint,
  LanGamesShort,
  PublicRooms,
  PublicRoomHost,
  PublicRoomsAsking,
  PublicRoomsNone,
  PublicRoomsOff,
  PublicRoomsHint,
  // The settings file's load and save messages.
  SettingsLine,
  SettingsNotText,
  SettingsBadHeader,
  SettingsNoEquals,
  SettingsNoName,
  SettingsBadValue,
  SettingsBytes,
  SettingsNotAFile,
  SettingsTooBig,
  SettingsReadError,
  SettingsTooBigRead,
  SettingsAllCopiesTaken,
  SettingsKeptAs,
  SettingsNotKept,
  SettingsUnreadableNoSave,
  SettingsUnreadable,
  SettingsMoreLines,
  SettingsLinesSkipped,
  SettingsNoFolder,
  SettingsSaveFailed,
  SettingsFolderFailed,
  SettingsWouldBeTooBig,
  SettingsNotAFileThere,
  SettingsOldNotRead,
  SettingsCopyFailed,
  // The game's command line, said before any settings are read.
  CmdDataNeedsFolder,
  CmdComputerBad,
  CmdComputerNeeds,
  CmdReplayNeedsFile,
  CmdHostPort,
  CmdJoinNeeds,
  CmdServerNeeds,
  CmdUnknown,
  CmdReplayNoComputer,
  CmdHostAndJoin,
  CmdReplayNotOnline,
  CmdNoDataFolder,
  CmdUsageLine,
  CmdUsage,
  // The replay viewer's bar, its pause and its end.
  ReplayMarker,
  ReplayHintPlaying,
  ReplayHintPaused,
  ReplayEnded,
  ReplayAgain,
  ReplayEndHint,
  // The replay browser.
  ReplaysTitle,
  ReplaysEmpty,
  ReplaysNoFolder,
  ReplayDamaged,
  ReplayOnlineHost,
  ReplayOnlineGuest,
  ReplayUnknownPlayer,
  ReplayVersus,
  ReplayNoScore,
  ReplayNoLength,
  ReplaysMore,       // %1: how many more
  ReplaysHint,
  ReplayWatchButton,
  ReplayDeleteButton,
  ReplayAskDelete,
  ReplayAskDeleteKeys,
  ReplayCannotDelete,  // %1: why
  ReplayCannotPlay,
  ReplayCannotPlayBecause,  // %1: why
  ReplayDamagedBecause,     // %1: the reader's own words
  // Key and pad button names on the screen, where the key has a word.
  KeyLeftCtrl,
  KeyRightCtrl,
  KeyLeftShift,
  KeyRightShift,
  KeyLeftAlt,
  KeyRightAlt,
  KeySpace,
  KeyUpArrow,
  KeyDownArrow,
  KeyLeftArrow,
  KeyRightArrow,
  KeyNumbered,  // %1: the key's code, 0xNN
  PadUp,
  PadDown,
  PadLeft,
  PadRight,
  Count
};

// The text in that language.
std::string_view Say(Language language, Txt id);
// The text with %1..%9 replaced by the arguments, in order.
std::string Say(Language language, Txt id, std::initializer_list<std::string_view> args);

// The language the system's locale asks for: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty decides; "en..." is English,
// anything else (and nothing set, "C", "POSIX") Russian.
Language LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);
// LanguageFromLocale of this process's environment.
Language SystemLanguage();

// In the settings file: "ru" and "en" (read in any case).
std::string_view LanguageCode(Language language);
std::optional<Language> LanguageFromCode(std::string_view code);

}  // namespace hk
