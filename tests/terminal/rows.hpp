#pragma once

// What a table of cases needs from gtest: each test named after its row, and a row printed by
// its name in a failure's report, rather than by its bytes.

#include <ostream>
#include <string>
#include <type_traits>

namespace terminal {

struct RowName {
  std::string operator()(const auto& row) const { return row.param.name; }
};

// A row of a table: it has a name.
template <typename Row>
concept Named = std::is_same_v<decltype(Row::name), const char*>;

template <Named Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

}  // namespace terminal
