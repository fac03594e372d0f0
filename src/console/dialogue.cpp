#include "console/dialogue.hpp"

#include "host/pause.hpp"
#include "host/standard_streams.hpp"

#include <iostream>
#include <string_view>

namespace {

// Whether all that the dialogue wrote has reached standard output.
std::optional<LostOutput> flush_output() {
  // A failed stream stays failed, so this one test also covers the writes made before the flush.
  if (std::cout.flush()) {
    return std::nullopt;
  }
  return LostOutput{output_error()};
}

// Text that Ctrl-D ended leaves the cursor beside it: what the dialogue shows next begins a line
// of its own, as an error line does.
void leave_the_typed_text() {
  if (output_beside_typed_text()) {
    std::cout << '\n';
  }
}

std::optional<EntryFailure> read_value(Axis axis, Coordinate& value) {
  std::cout << (axis == Axis::x ? "x: " : "y: ");
  if (const auto lost = flush_output()) {
    return *lost;
  }
  const auto failure = read_coordinate(std::cin, value);
  // The reader meets the end of what the input gives; only the host knows if that was a fault,
  // which cut the value short whatever was read of it.
  if (const auto cause = input_error()) {
    return FailedEntry{axis, {ReadFailure::input_ended, {}}, cause};
  }
  if (failure) {
    return FailedEntry{axis, *failure, {}};
  }
  leave_the_typed_text();
  return std::nullopt;
}

// GNU's way of quoting what a program could not take, so that the user sees why.
void write_found(const FoundText& found) {
  std::cerr << ": '" << found.shown() << '\'' << (found.cut() ? "..." : "");
}

std::optional<LostOutput> pause() {
  leave_the_typed_text();
  run_pause_command();
  return flush_output();
}

}  // namespace

std::optional<EntryFailure> enter_coordinate_set(Coordinate& x, Coordinate& y) {
  std::cout << "Enter a coordinate set" << std::endl;
  if (const auto lost = flush_output()) {
    return *lost;
  }
  if (auto failed = read_value(Axis::x, x)) {
    return failed;
  }
  // x keeps its new value even when y then fails.
  return read_value(Axis::y, y);
}

std::optional<LostOutput> report_distance(Distance d) {
  std::cout << "The distance between the two points is: ";
  // With fixed notation the precision counts decimals, so 5 prints as 5.00; the precision and
  // flags stay set on std::cout afterwards.
  std::cout.precision(2);
  std::cout.setf(std::ios::fixed, std::ios::floatfield);
  std::cout.setf(std::ios::showpoint);
  std::cout << d << std::endl;
  if (const auto lost = flush_output()) {
    return lost;
  }
  return pause();
}

std::optional<LostOutput> report_failed_entry(FailedEntry entry, CoordinateSet set) {
  const std::string_view value = entry.axis == Axis::x ? "x" : "y";
  const std::string_view ordinal = set == CoordinateSet::first ? "first" : "second";
  if (error_output_beside_typed_text()) {
    std::cerr << '\n';
  }
  std::cerr << "error: ";
  switch (entry.read.failure) {
    case ReadFailure::not_a_whole_number:
      std::cerr << value << " of the " << ordinal << " coordinate set is not a whole number";
      write_found(entry.read.found);
      break;
    case ReadFailure::out_of_range:
      std::cerr << value << " of the " << ordinal
                << " coordinate set is out of range (-2147483648 to 2147483647)";
      write_found(entry.read.found);
      break;
    case ReadFailure::input_ended:
      if (entry.cause) {
        std::cerr << value << " of the " << ordinal
                  << " coordinate set could not be read: " << entry.cause.message();
      } else {
        std::cerr << "input ended before " << value << " of the " << ordinal << " coordinate set";
      }
      break;
  }
  std::cerr << std::endl;
  return pause();
}

void report_lost_output(LostOutput lost) {
  std::cerr << "error: the output could not be written: " << lost.cause.message() << std::endl;
}
