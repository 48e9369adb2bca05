// Every word the replay viewer and the replay browser draw, in one table, so
// that another language is one more table of the same shape.
#pragma once

namespace hk {

struct ReplayTexts {
  // The viewer's bar, its pause and its end.
  const char* marker;
  const char* paused;
  const char* speeds[6];
  const char* hintPlaying;
  const char* hintPaused;
  const char* ended;
  const char* again;
  const char* toMenu;
  const char* endHint;
  // The browser.
  const char* title;
  const char* empty;
  const char* noFolder;
  const char* damaged;
  const char* person;
  const char* computer;
  const char* levels[3];
  const char* onlineHost;
  const char* onlineGuest;
  const char* unknownPlayer;
  const char* versus;
  const char* noScore;
  const char* browserHint;
  const char* askDelete;
  const char* askDeleteKeys;
  const char* cannotDelete;
  const char* cannotPlay;
  // A replay from the command line that does not play: before and after its name.
  const char* replayNamed[2];
  const char* damagedBecause;
  const char* noLength;
  const char* more;
};

inline constexpr ReplayTexts kReplayTextsRussian = {
    "ЗАПИСЬ",
    "ПАУЗА",
    {"¼×", "½×", "1×", "2×", "4×", "8×"},
    "Пробел: пауза   ← →: 10 с   ↑ ↓: скорость   Esc: в меню",
    "Пробел: дальше   , .: кадр   ← →: 10 с   ↑ ↓: скорость   Esc: в меню",
    "Конец записи",
    "Ещё раз",
    "В меню",
    "← →: выбрать   Enter: нажать",
    "Записи",
    "Записей пока нет: каждый матч записывается сам",
    "Папки для записей нет",
    "файл повреждён",
    "человек",
    "компьютер",
    {"лёгкий", "средний", "сильный"},
    "по сети, ведущий",
    "по сети, гость",
    "?",
    "против",
    "счёт —",
    "Enter: смотреть   Delete: удалить   Esc: назад",
    "Удалить запись?",
    "Enter: да    Esc: нет",
    "Не удаётся удалить запись",
    "Запись не воспроизводится",
    {"Повтор ", " не воспроизводится: "},
    "файл повреждён",
    "—",
    "ещё",
};

// The table of the language the game speaks.
inline const ReplayTexts& ReplayScreenTexts() { return kReplayTextsRussian; }

}  // namespace hk
