// What the game says when it cannot start from its data folder, and the
// game's messages in the game's language.
#pragma once
#include <string>

#include "runtime/texts.h"

namespace hk {

// The message shown when start-up cannot load the game's data: what is
// missing (from the loader's own message), the folder the game looked in,
// and how to start the game in its data folder. A file that is there but
// damaged or unreadable is named as such, with the loader's reason, and
// without the advice about the folder.
std::string MissingDataMessage(const std::string& loaderMessage, const std::string& gameDir);

// The map chooser's note on a name that names no map file.
std::string NoSuchMapNote(const std::string& fileName, Language language = Language::Russian);
// The same told in a box, with the map the game keeps.
std::string NoSuchMapMessage(const std::string& fileName, const std::string& keptMap,
                             Language language = Language::Russian);
// Start-up found that the chosen map cannot be read (the reader's message).
std::string UnreadableMapMessage(const std::string& mapName, const std::string& readerMessage);

// A message of our loaders in Russian, as the rest of the game speaks: the
// known sentences are translated, file paths and the system's reasons stay
// as they are; a message we do not know is returned unchanged.
std::string RussianMessage(const std::string& message);
// The message in the player's language: our loaders speak English, so
// English takes it as it is.
std::string LocalMessage(const std::string& message, Language language);

}  // namespace hk
