#include "console/dialogue.hpp"

#include "host/pause.hpp"

#include <iostream>
#include <string_view>

namespace {

std::optional<FailedEntry> read_value(Axis axis, Coordinate& value) {
  std::cout << (axis == Axis::x ? "x: " : "y: ");
  if (const auto failure = read_coordinate(std::cin, value)) {
    return FailedEntry{axis, *failure};
  }
  return std::nullopt;
}

}  // namespace

std::optional<FailedEntry> enter_coordinate_set(Coordinate& x, Coordinate& y) {
  std::cout << "Enter a coordinate set" << std::endl;
  if (auto failed = read_value(Axis::x, x)) {
    return failed;
  }
  return read_value(Axis::y, y);
}

void report_distance(Distance d) {
  std::cout << "The distance between the two points is: ";
  std::cout.precision(2);
  std::cout.setf(std::ios::fixed, std::ios::floatfield);
  std::cout.setf(std::ios::showpoint);
  std::cout << d << std::endl;
  run_pause_command();
}

void report_failed_entry(FailedEntry entry, CoordinateSet set) {
  const std::string_view value = entry.axis == Axis::x ? "x" : "y";
  const std::string_view ordinal = set == CoordinateSet::first ? "first" : "second";
  std::cerr << "error: ";
  switch (entry.failure) {
    case ReadFailure::not_a_whole_number:
      std::cerr << value << " of the " << ordinal << " coordinate set is not a whole number";
      break;
    case ReadFailure::out_of_range:
      std::cerr << value << " of the " << ordinal
                << " coordinate set is out of range (-2147483648 to 2147483647)";
      break;
    case ReadFailure::input_ended:
      std::cerr << "input ended before " << value << " of the " << ordinal << " coordinate set";
      break;
  }
  std::cerr << std::endl;
  run_pause_command();
}
