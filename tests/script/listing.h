// Listings of compiled functions in the layout of the stock compiler's
// "-l" listing, for the test driver and the tests.
#pragma once
#include <string>

#include "vs_object.h"

namespace vs_test {

// Every function, the main one first and then depth first, each with a
// header, its instructions and, when full, its constants, locals and
// upvalues. Constants in operands show as -(k+1); comments after ';' say
// what an operand names.
std::string listing(const Proto *f, bool full);

// The text of a constant as the listing shows it (strings quoted with
// escapes, numbers as the number text).
std::string constant_text(const TValue *o);

}  // namespace vs_test
