// The English description of a result code, as the fatal log writes it.
#pragma once
#include <exception>

#include "runtime/result.h"

namespace hk {

// "Unrecognized Error" for any code outside the table.
const char* DescribeResult(HResult code);

// A failure in a plain sentence for a message about a file ("not enough
// memory", ...), never a code: the generic codes each have one, any other
// code is "an unexpected failure".
const char* FailureReason(HResult code);

// What an error says to a person: "not enough memory" for memory that ran
// out (whose own text is only the name of its type), else its message.
const char* ExceptionText(const std::exception& e);

}  // namespace hk
