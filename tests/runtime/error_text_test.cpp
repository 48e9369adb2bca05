// Errors as people read them: memory that ran out says so in words, never
// only the name of its type; every other error keeps its own message.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "runtime/error_text.h"

namespace hk {
namespace {

TEST(ExceptionText, MemoryThatRanOutIsSaidInWords) {
  const std::bad_alloc plain;
  const std::bad_array_new_length array;
  for (const std::exception* e : {static_cast<const std::exception*>(&plain), static_cast<const std::exception*>(&array)}) {
    const std::string text = ExceptionText(*e);
    EXPECT_EQ(text, "not enough memory");
    EXPECT_EQ(text.find("bad_"), std::string::npos) << text;
  }
}

TEST(ExceptionText, OtherErrorsKeepTheirMessage) {
  EXPECT_STREQ(ExceptionText(std::runtime_error("Maps\\Big.hmf: no such file")), "Maps\\Big.hmf: no such file");
  EXPECT_STREQ(ExceptionText(std::length_error("too long")), "too long");
}

}  // namespace
}  // namespace hk
