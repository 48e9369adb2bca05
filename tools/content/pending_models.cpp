// Placeholder until the models generator lands; delete this file with it.
#include <stdexcept>

#include "content.h"

namespace hk::content {
void WriteModels(const std::filesystem::path&) { throw std::runtime_error("models generator not built yet"); }
}  // namespace hk::content
