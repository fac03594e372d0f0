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
// console, so anything but printable ASCII is shown as \x and two hex digits a byte, and a quote
// or a backslash gets a backslash before it. It is cut after its most characters, each a whole
// UTF-8 sequence or, where the bytes are not UTF-8, a single byte, and never inside one.
class FoundText {
 public:
  static constexpr std::size_t most_characters = 20;

  // Takes the next byte of the value; false, and the text is cut, where it would begin a
  // character past the most shown.
  bool add(char c);
  // The value ended, at a blank, a line end or the end of the input.
  void end();
  // No more of the value was ready: the text is cut before any character not yet whole, unless
  // that character is all there is, whose bytes then show each alone.
  void stop_unready();

  [[nodiscard]] std::string_view shown() const { return {shown_.data(), size_}; }
  // Whether more stood there than is shown, or may have.
  [[nodiscard]] bool cut() const { return cut_; }

  friend bool operator==(const FoundText& a, const FoundText& b) {
    return a.shown() == b.shown() && a.cut_ == b.cut_;
  }

 private:
  static constexpr std::size_t most_shown_per_character = std::size_t{4} * 4;  // 4 bytes, each \xhh

  void show(std::uint8_t byte);
  // Shows the bytes of a character begun, which the next byte did not continue, each as a
  // character of its own.
  void show_begun_bytes_alone();

  std::array<char, most_characters * most_shown_per_character> shown_{};
  std::size_t size_ = 0;
  std::size_t characters_ = 0;
  std::array<std::uint8_t, 4> begun_{};  // a UTF-8 character's first bytes, shown once it is whole
  std::size_t begun_size_ = 0;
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
