#pragma once

#include "geometry/distance.hpp"

#include <cstdint>
#include <istream>
#include <optional>

enum class ReadFailure : std::uint8_t { not_a_whole_number, out_of_range, input_ended };

// Reads one signed decimal integer as formatted extraction does: leading whitespace skipped, an
// optional sign, digits, and the first other character left in the stream for the next read.
// On failure, value is left alone and the stream is put in a failed state.
[[nodiscard]] std::optional<ReadFailure> read_coordinate(std::istream& in, Coordinate& value);
