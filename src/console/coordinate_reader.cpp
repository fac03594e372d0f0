#include "console/coordinate_reader.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

namespace {

using Traits = std::istream::traits_type;

// The classic locale's whitespace, CR of a CR LF line end included.
bool is_whitespace(Traits::int_type c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(Traits::int_type c) {
  return c >= '0' && c <= '9';
}

bool is_end(Traits::int_type c) {
  return Traits::eq_int_type(c, Traits::eof());
}

}  // namespace

// Comparing the unsigned byte sends 0x80 and above to the hex branch: 0xc3 becomes \xc3. shown_
// has room for 20 characters of four bytes at four places each, so callers must count a character
// before showing it.
void FoundText::show(std::uint8_t byte) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  const auto c = static_cast<char>(byte);
  std::array<char, 4> shown{};
  std::size_t size = 0;
  if (c == '\'' || c == '\\') {
    shown = {'\\', c};
    size = 2;
  } else if (byte >= 0x20 && byte < 0x7f) {
    shown = {c};
    size = 1;
  } else {
    shown = {'\\', 'x', hex_digits[byte >> 4U], hex_digits[byte & 0xfU]};
    size = 4;
  }
  std::copy_n(shown.begin(), size, shown_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += size;
}

// For e2 82 followed by A, e2 already holds a place in characters_, while 82 needs one of its own.
// If e2 was the twentieth character, 82 is dropped and the text is cut.
void FoundText::show_begun_bytes_alone() {
  const std::span<const std::uint8_t> begun(begun_.data(), begun_size_);
  begun_size_ = 0;
  show(begun.front());  // counted when it came
  for (const std::uint8_t byte : begun.subspan(1)) {
    if (characters_ == most_characters) {
      cut_ = true;
      return;
    }
    ++characters_;
    show(byte);
  }
}

bool FoundText::add(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (begun_size_ > 0) {
    const std::span<const std::uint8_t> begun(begun_.data(), begun_size_);
    if (continues_utf8(begun, byte)) {
      begun_.at(begun_size_++) = byte;
      if (begun_size_ == 1 + utf8_continuations(begun_.front())) {
        std::for_each_n(begun_.begin(), begun_size_, [this](std::uint8_t b) { show(b); });
        begun_size_ = 0;
      }
      return true;
    }
    show_begun_bytes_alone();
  }
  // Tested only after held bytes are settled, since showing them singly can use up the last places
  // or set cut_.
  if (cut_ || characters_ == most_characters) {
    cut_ = true;
    return false;
  }
  ++characters_;
  if (utf8_continuations(byte) > 0) {
    begun_.at(begun_size_++) = byte;
  } else {
    show(byte);
  }
  return true;
}

void FoundText::end() {
  if (begun_size_ > 0) {
    show_begun_bytes_alone();
  }
}

void FoundText::stop_unready() {
  if (begun_size_ > 0 && size_ == 0) {
    // An empty quote would tell nothing of what stood there.
    show_begun_bytes_alone();
  } else if (begun_size_ > 0) {
    begun_size_ = 0;
    --characters_;
  }
  cut_ = true;
}

std::optional<FailedRead> read_coordinate(std::istream& in, Coordinate& value) {
  // The sentry flushes the tied output, so the prompt is on the screen before the wait.
  const std::istream::sentry ready(in, /*noskipws=*/true);
  if (!ready) {
    in.setstate(std::ios::failbit);
    return FailedRead{ReadFailure::input_ended, {}};
  }
  std::streambuf& source = *in.rdbuf();

  auto c = source.sgetc();
  while (is_whitespace(c)) {
    c = source.snextc();
  }
  if (is_end(c)) {
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return FailedRead{ReadFailure::input_ended, {}};
  }
  FoundText found;
  const bool negative = c == '-';
  if (negative || c == '+') {
    found.add(Traits::to_char_type(c));
    c = source.snextc();
  }

  auto failure = ReadFailure::not_a_whole_number;
  if (is_digit(c)) {
    // Every digit is taken, however many there are; the magnitude stops growing once out of
    // range.
    const std::int64_t limit = negative ? -std::int64_t{std::numeric_limits<Coordinate>::min()}
                                        : std::int64_t{std::numeric_limits<Coordinate>::max()};
    // At most one digit is added past the limit, so 64 bits suffice. 2147483648 goes from
    // 214748364 to 214748364 * 10 + 8, one above the positive limit but equal to the negative one,
    // so it is taken only after a minus sign.
    std::int64_t magnitude = 0;
    for (; is_digit(c); c = source.snextc()) {
      found.add(Traits::to_char_type(c));
      if (magnitude <= limit) {
        magnitude = magnitude * 10 + (c - '0');
      }
    }
    if (magnitude <= limit) {
      if (is_end(c)) {
        in.setstate(std::ios::eofbit);
      }
      value = static_cast<Coordinate>(negative ? -magnitude : magnitude);
      return std::nullopt;
    }
    failure = ReadFailure::out_of_range;
  }

  // The rest is taken only from what the input has already given: at a terminal, a read could
  // wait for a line that the user has not typed.
  bool unready = false;
  // add runs before sbumpc, so a character it refuses stays in the stream, as does the blank that
  // ends the value.
  while (!is_end(c) && !is_whitespace(c) && found.add(Traits::to_char_type(c))) {
    source.sbumpc();
    const std::streamsize available = source.in_avail();
    if (available == 0) {
      unready = true;
      break;
    }
    c = available < 0 ? Traits::eof() : source.sgetc();
  }
  if (unready) {
    found.stop_unready();
  } else {
    found.end();
  }
  // Where nothing more was ready, c still holds the last byte taken, so the stream fails without
  // being marked as ended.
  in.setstate(is_end(c) ? std::ios::eofbit | std::ios::failbit : std::ios::failbit);
  return FailedRead{failure, found};
}
