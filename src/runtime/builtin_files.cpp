/*
 * Finds built-in files by exact path, case and backslashes included.
 */
#include "runtime/builtin_files.h"

namespace hk {

const BuiltinFile* FindBuiltinFile(std::string_view gamePath) {
  for (const BuiltinFile& file : BuiltinFiles())
    if (file.gamePath == gamePath) return &file;
  return nullptr;
}

}  // namespace hk
