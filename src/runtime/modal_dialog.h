// A dialog that runs modally over the game screen (the map chooser): the
// platform feeds it input, lets it draw, and keeps music notifications going,
// but runs no idle pass until it is finished.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/input/key_codes.h"
#include "runtime/video/surface.h"

namespace hk {

class ModalDialog {
 public:
  virtual ~ModalDialog() = default;
  virtual void OnKeyDown(std::uint16_t key, TShiftState shift) = 0;
  // Typed characters, UTF-8.
  virtual void OnTextInput(const std::string& text) = 0;
  virtual void OnMouseMotion(int dx, int dy) = 0;
  virtual void OnMouseButton(int button, bool down) = 0;
  // Draws the dialog over the page the game showed last.
  virtual void Draw(TPixelCanvas& page, std::uint32_t tick) = 0;
  virtual bool Finished() const = 0;
  // Ends the dialog with an answer that did not come from its own input (a
  // scripted run): a path, or nothing for cancel.
  virtual void AnswerWith(std::optional<std::string> answer) = 0;
};

}  // namespace hk
