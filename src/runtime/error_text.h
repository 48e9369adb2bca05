// The English description of a result code, as the fatal log writes it.
#pragma once
#include <exception>

#include "runtime/result.h"

namespace hk {

// "Unrecognized Error" for any code outside the table.
const char* DescribeResult(HResult code);

// What an error says to a person: "not enough memory" for memory that ran
// out (whose own text is only the name of its type), else its message.
const char* ExceptionText(const std::exception& e);

}  // namespace hk
