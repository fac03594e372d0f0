#include "console/dialogue.hpp"
#include "geometry/distance.hpp"

namespace {
constexpr int exit_success = 0;
constexpr int exit_bad_input = 1;
}  // namespace

// The command line and the environment are accepted and not read: the program has no options.
int main() {
  Coordinate x1{};
  Coordinate x2{};
  Coordinate y1{};
  Coordinate y2{};
  Distance d{};

  if (const auto failed = enter_coordinate_set(x1, y1)) {
    report_failed_entry(*failed, CoordinateSet::first);
    return exit_bad_input;
  }
  if (const auto failed = enter_coordinate_set(x2, y2)) {
    report_failed_entry(*failed, CoordinateSet::second);
    return exit_bad_input;
  }
  compute_distance(x1, y1, x2, y2, d);
  report_distance(d);
  return exit_success;
}
