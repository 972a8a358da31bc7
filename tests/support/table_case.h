// Table cases: a case with a `name` prints as its name in test lists and failure messages once
// the test's namespace says `using kytest::PrintTo;`, and kytest::ByName() names each test of an
// instantiated suite after its case.
#pragma once

#include <ostream>
#include <string>

namespace kytest {

template <class Case>
requires requires(const Case& c, std::ostream& os) {
  os << c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

struct ByName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace kytest
