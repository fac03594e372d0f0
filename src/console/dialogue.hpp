#pragma once

#include "console/coordinate_reader.hpp"
#include "geometry/distance.hpp"

#include <optional>

enum class Axis { x, y };
enum class CoordinateSet { first, second };

// The value of a coordinate set whose read failed; no later value was asked for.
struct FailedEntry {
  Axis axis;
  ReadFailure failure;
};

// Prompts for one coordinate set and reads its x into x and its y into y.
[[nodiscard]] std::optional<FailedEntry> enter_coordinate_set(Coordinate& x, Coordinate& y);

// Writes the result line, then runs the pause command.
void report_distance(Distance d);

// Writes the one error line for a failed entry, then runs the pause command.
void report_failed_entry(FailedEntry entry, CoordinateSet set);
