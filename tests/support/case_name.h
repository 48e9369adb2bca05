// Names of TEST_P cases from their description ("what" or "name"): letters
// and digits kept, anything else becomes '_', as test names allow.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace hk::test {

inline std::string CaseNameOf(std::string_view what) {
  std::string name(what);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// INSTANTIATE_TEST_SUITE_P(..., ::testing::Values(...), test::CaseName());
struct CaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    if constexpr (requires { info.param.what; })
      return CaseNameOf(info.param.what);
    else
      return CaseNameOf(info.param.name);
  }
};

}  // namespace hk::test
