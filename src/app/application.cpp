// The handler of uncaught errors.
#include "app/application.h"

#include <exception>
#include <new>

#include "app/startup_messages.h"
#include "app/tfrmdd.h"

namespace hk {

bool RunHandler(TfrmDD& form, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const FatalExit&) {
    return true;
  } catch (const std::bad_alloc&) {
    // Loads name their file themselves; this is what is left.
    const std::string text = "Not enough memory to go on with what the game was doing";
    form.platform.ShowErrorBox(kApplicationTitle, form.presentation.modern ? LocalMessage(text, form.Lang()) : text);
  } catch (const std::exception& e) {
    // The classic game shows its loaders' messages as they are; the modern
    // one speaks Russian throughout.
    form.platform.ShowErrorBox(kApplicationTitle, form.presentation.modern ? LocalMessage(e.what(), form.Lang()) : e.what());
  } catch (...) {
    form.platform.ShowErrorBox(kApplicationTitle, form.presentation.modern ? std::string(Say(form.Lang(), Txt::UnknownError)) : "Unknown error");
  }
  return false;
}

}  // namespace hk
