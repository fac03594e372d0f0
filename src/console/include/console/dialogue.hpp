#pragma once

#include "console/coordinate_reader.hpp"
#include "geometry/distance.hpp"

#include <cstdint>
#include <optional>
#include <system_error>
#include <variant>

enum class Axis : std::uint8_t { x, y };
enum class CoordinateSet : std::uint8_t { first, second };

// The value of a coordinate set whose read failed; no later value was asked for. Where the input
// could not be read, whatever came of the value before, the read failed as ended and cause tells
// why.
struct FailedEntry {
  Axis axis;
  FailedRead read;
  std::error_code cause;
};

// Standard output did not take what the dialogue wrote; nothing more was asked or written.
struct LostOutput {
  std::error_code cause;
};

using EntryFailure = std::variant<FailedEntry, LostOutput>;

// Prompts for one coordinate set and reads its x into x and its y into y.
[[nodiscard]] std::optional<EntryFailure> enter_coordinate_set(Coordinate& x, Coordinate& y);

// Writes the result line, then runs the pause command.
[[nodiscard]] std::optional<LostOutput> report_distance(Distance d);

// Writes the one error line for a failed entry, then runs the pause command.
[[nodiscard]] std::optional<LostOutput> report_failed_entry(FailedEntry entry, CoordinateSet set);

// Writes the one error line for output that was lost.
void report_lost_output(LostOutput lost);
