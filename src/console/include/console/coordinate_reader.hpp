#pragma once

#include "geometry/distance.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string_view>

enum class ReadFailure : std::uint8_t { not_a_whole_number, out_of_range, input_ended };

// What stood where a value could not be taken, as an error line quotes it: plain ASCII on any
// console, so anything but printable ASCII is shown as \x and two hex digits, and a quote or a
// backslash gets a backslash before it.
class FoundText {
 public:
  static constexpr std::size_t most_shown = 20;

  // Adds what c shows as; false, and the text is cut, where that does not fit.
  bool add(char c);

  [[nodiscard]] std::string_view shown() const { return {shown_.data(), size_}; }
  // Whether more stood there than is shown.
  [[nodiscard]] bool cut() const { return cut_; }

  friend bool operator==(const FoundText& a, const FoundText& b) {
    return a.shown() == b.shown() && a.cut_ == b.cut_;
  }

 private:
  std::array<char, most_shown> shown_{};
  std::size_t size_ = 0;
  bool cut_ = false;
};

struct FailedRead {
  ReadFailure failure;
  // Up to the next blank or line end, as far as the input had already given it; empty where the
  // input ended.
  FoundText found;

  friend bool operator==(const FailedRead&, const FailedRead&) = default;
};

// Reads one signed decimal integer as formatted extraction does: leading whitespace skipped, an
// optional sign, digits, and the first other character left in the stream for the next read.
// On failure, value is left alone, the rest of what was found is taken, and the stream is put in
// a failed state.
[[nodiscard]] std::optional<FailedRead> read_coordinate(std::istream& in, Coordinate& value);
