// The English description of a result code, as the fatal log writes it.
#pragma once
#include "runtime/result.h"

namespace hk {

// "Unrecognized Error" for any code outside the table.
const char* DescribeResult(HResult code);

}  // namespace hk
