/*
 * Notes sounds as indexes into a table of distinct texts, trying the text noted last before
 * searching the table and adding to it only when the search fails.
 */
#include "platform/headless/sound_log.h"

namespace hk {
namespace {

// Comparing the field's length too keeps apart pairs that join to the same text, such as "a b"
// with "c" and "a" with "b c".
bool Is(std::string_view text, std::size_t fieldLength, std::string_view field, std::string_view operation) {
  return fieldLength == field.size() && text.size() == field.size() + 1 + operation.size() &&
         text.compare(0, field.size(), field) == 0 && text.compare(field.size() + 1, operation.size(), operation) == 0;
}

}  // namespace

void SoundLog::Note(std::string_view field, std::string_view operation) {
  std::uint32_t id = last_;
  if (id >= texts_.size() || !Is(texts_[id].text, texts_[id].fieldLength, field, operation)) {
    id = 0;
    while (id < texts_.size() && !Is(texts_[id].text, texts_[id].fieldLength, field, operation)) ++id;
    if (id == texts_.size()) {
      std::string text;
      text.reserve(field.size() + 1 + operation.size());
      text.append(field).append(1, ' ').append(operation);
      texts_.push_back({field.size(), std::move(text)});
    }
    last_ = id;
  }
  entries_.push_back(id);
}

}  // namespace hk
