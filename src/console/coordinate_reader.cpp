#include "console/coordinate_reader.hpp"

#include <cstdint>
#include <limits>

namespace {

using Traits = std::istream::traits_type;

// The classic locale's whitespace, CR of a CR LF line end included.
bool is_whitespace(Traits::int_type c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(Traits::int_type c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<ReadFailure> read_coordinate(std::istream& in, Coordinate& value) {
  // The sentry flushes the tied output, so the prompt is on the screen before the wait.
  const std::istream::sentry ready(in, /*noskipws=*/true);
  if (!ready) {
    in.setstate(std::ios::failbit);
    return ReadFailure::input_ended;
  }
  std::streambuf& source = *in.rdbuf();
  const auto fail = [&in](Traits::int_type c, ReadFailure failure) {
    in.setstate(Traits::eq_int_type(c, Traits::eof()) ? std::ios::eofbit | std::ios::failbit
                                                      : std::ios::failbit);
    return failure;
  };

  auto c = source.sgetc();
  while (is_whitespace(c)) {
    c = source.snextc();
  }
  if (Traits::eq_int_type(c, Traits::eof())) {
    return fail(c, ReadFailure::input_ended);
  }
  const bool negative = c == '-';
  if (negative || c == '+') {
    c = source.snextc();
  }
  if (!is_digit(c)) {
    return fail(c, ReadFailure::not_a_whole_number);
  }

  // Every digit is taken, however many there are; the magnitude stops growing once out of range.
  const std::int64_t limit = negative ? -std::int64_t{std::numeric_limits<Coordinate>::min()}
                                      : std::int64_t{std::numeric_limits<Coordinate>::max()};
  std::int64_t magnitude = 0;
  for (; is_digit(c); c = source.snextc()) {
    if (magnitude <= limit) {
      magnitude = magnitude * 10 + (c - '0');
    }
  }
  if (magnitude > limit) {
    return fail(c, ReadFailure::out_of_range);
  }
  if (Traits::eq_int_type(c, Traits::eof())) {
    in.setstate(std::ios::eofbit);
  }
  value = static_cast<Coordinate>(negative ? -magnitude : magnitude);
  return std::nullopt;
}
