// Table cases: a case with a `name` prints as its name in test lists and failure messages once
// the test's namespace says `using kytest::PrintTo;`.
#pragma once

#include <ostream>

namespace kytest {

template <class Case>
requires requires(const Case& c, std::ostream& os) {
  os << c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace kytest
