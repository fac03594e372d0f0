#include "console/dialogue.hpp"
#include "geometry/distance.hpp"
#include "host/standard_streams.hpp"

#include <variant>

namespace {

constexpr int exit_success = 0;
constexpr int exit_bad_input = 1;
constexpr int exit_output_lost = 2;

int stop_on_lost_output(LostOutput lost) {
  report_lost_output(lost);
  return exit_output_lost;
}

// Output that is lost at the close is lost all the same, also after a bad value.
int with_output_closed(int status) {
  if (const auto cause = close_standard_output()) {
    return stop_on_lost_output(LostOutput{cause});
  }
  return status;
}

int stop_on_failed_entry(const EntryFailure& failure, CoordinateSet set) {
  if (const auto* lost = std::get_if<LostOutput>(&failure)) {
    return stop_on_lost_output(*lost);
  }
  if (const auto lost = report_failed_entry(std::get<FailedEntry>(failure), set)) {
    return stop_on_lost_output(*lost);
  }
  return with_output_closed(exit_bad_input);
}

}  // namespace

// The command line and the environment are accepted and not read: the program has no options.
int main() {
  attach_standard_streams();
  Coordinate x1{};
  Coordinate x2{};
  Coordinate y1{};
  Coordinate y2{};
  Distance d{};

  if (const auto failed = enter_coordinate_set(x1, y1)) {
    return stop_on_failed_entry(*failed, CoordinateSet::first);
  }
  if (const auto failed = enter_coordinate_set(x2, y2)) {
    return stop_on_failed_entry(*failed, CoordinateSet::second);
  }
  compute_distance(x1, y1, x2, y2, d);
  if (const auto lost = report_distance(d)) {
    return stop_on_lost_output(*lost);
  }
  return with_output_closed(exit_success);
}
