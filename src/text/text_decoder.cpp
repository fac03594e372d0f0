/*
 * Works as a state machine fed one byte at a time, whose state outlives each call, so that a mark,
 * a UTF-16 unit or a surrogate pair may be split between reads. While the encoding is undecided,
 * bytes gather in start_ until decide settles on one; from then on they are copied as they are, or
 * paired into units that take_unit turns into characters. Once the state is ended, later bytes are
 * taken and write nothing.
 */
#include "text/text_decoder.hpp"

#include <algorithm>
#include <iterator>

namespace {

using Mark = std::span<const std::uint8_t>;
constexpr std::array<std::uint8_t, 3> utf8_mark = {0xef, 0xbb, 0xbf};
constexpr std::array<std::uint8_t, 2> utf16_little_mark = {0xff, 0xfe};
constexpr std::array<std::uint8_t, 2> utf16_big_mark = {0xfe, 0xff};

constexpr char32_t replacement_character = 0xfffd;

bool is_high_surrogate(char32_t unit) {
  return unit >= 0xd800 && unit <= 0xdbff;
}

bool is_low_surrogate(char32_t unit) {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

}  // namespace

class TextDecoder::Writer {
 public:
  explicit Writer(std::span<char> out) : out_(out) {}

  void byte(std::uint8_t value) { out_[written_++] = static_cast<char>(value); }

  // U+00E9 is below 0x800 and takes two bytes: 0xe9 >> 6 is 3, which gives 0xc3, and its low six
  // bits, 0x29, give 0xa9.
  void character(char32_t code) {
    const auto bits = [code](unsigned shift, unsigned mask, unsigned lead) {
      return static_cast<std::uint8_t>(lead | ((code >> shift) & mask));
    };
    if (code < 0x80) {
      byte(static_cast<std::uint8_t>(code));
    } else if (code < 0x800) {
      byte(bits(6, 0x1f, 0xc0));
      byte(bits(0, 0x3f, 0x80));
    } else if (code < 0x10000) {
      byte(bits(12, 0x0f, 0xe0));
      byte(bits(6, 0x3f, 0x80));
      byte(bits(0, 0x3f, 0x80));
    } else {
      byte(bits(18, 0x07, 0xf0));
      byte(bits(12, 0x3f, 0x80));
      byte(bits(6, 0x3f, 0x80));
      byte(bits(0, 0x3f, 0x80));
    }
  }

  [[nodiscard]] std::size_t written() const { return written_; }

 private:
  std::span<char> out_;
  std::size_t written_ = 0;
};

std::size_t TextDecoder::decode(std::span<const char> in, std::span<char> out) {
  Writer writer(out);
  for (const char c : in) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (encoding_) {
      case Encoding::undecided:
        // No mark is longer than three bytes, so decide empties start_ by the third at the latest
        // and the index stays in range.
        start_.at(start_size_++) = byte;
        decide(writer);
        break;
      case Encoding::bytes:
        writer.byte(byte);
        break;
      case Encoding::ended:
        break;
      case Encoding::utf16_little:
      case Encoding::utf16_big:
        if (!has_half_unit_) {
          half_unit_ = byte;
          has_half_unit_ = true;
          break;
        }
        has_half_unit_ = false;
        take_unit(encoding_ == Encoding::utf16_little
                      ? static_cast<char16_t>(half_unit_ | (byte << 8))
                      : static_cast<char16_t>((half_unit_ << 8) | byte),
                  writer);
        break;
    }
  }
  if (in.empty()) {
    // Even with nothing gathered this settles on bytes, so a mark that comes after an end of input
    // is text.
    if (encoding_ == Encoding::undecided) {
      start_is_text(writer);
    }
    // A high surrogate and half a unit after it go out as one U+FFFD, not two.
    if (has_half_unit_ || high_surrogate_ != 0) {
      writer.character(replacement_character);
      has_half_unit_ = false;
      high_surrogate_ = 0;
    }
  }
  return writer.written();
}

// The start of the input is a mark, may still become one, or is text.
void TextDecoder::decide(Writer& out) {
  const Mark start(start_.data(), start_size_);
  const auto begins = [start](Mark mark) {
    // 0xef 0xbb agrees with as much of UTF-8's mark as has come, so it waits for a third byte;
    // 0xef 0x41 agrees with no mark and goes out as text.
    const std::size_t common = std::min(start.size(), mark.size());
    return std::equal(start.begin(), std::next(start.begin(), static_cast<std::ptrdiff_t>(common)),
                      mark.begin());
  };
  const std::pair<Mark, Encoding> marks[] = {{utf8_mark, Encoding::bytes},
                                             {utf16_little_mark, Encoding::utf16_little},
                                             {utf16_big_mark, Encoding::utf16_big}};
  bool may_become_one = false;
  for (const auto& [mark, encoding] : marks) {
    if (begins(mark)) {
      if (start.size() == mark.size()) {
        encoding_ = encoding;
        start_size_ = 0;
        return;
      }
      may_become_one = true;
    }
  }
  if (!may_become_one) {
    start_is_text(out);
  }
}

void TextDecoder::start_is_text(Writer& out) {
  encoding_ = Encoding::bytes;
  for (std::size_t i = 0; i < start_size_; ++i) {
    out.byte(start_.at(i));
  }
  start_size_ = 0;
}

// A lone surrogate is no character, and is read as U+FFFD.
void TextDecoder::take_unit(char16_t unit, Writer& out) {
  if (high_surrogate_ != 0) {
    const char32_t high = high_surrogate_;
    high_surrogate_ = 0;
    if (is_low_surrogate(unit)) {
      // For 0xd83d then 0xde00, 0x3d << 10 is 0xf400, which with 0x200 and 0x10000 makes U+1F600.
      out.character(0x10000 + ((high - 0xd800) << 10) + (unit - 0xdc00));
      return;
    }
    // The unit that broke the pair is still read for itself below, so one unit can write two
    // characters.
    out.character(replacement_character);
  }
  if (unit == 0x1a && control_z_ == ControlZ::ends_input) {
    encoding_ = Encoding::ended;
  } else if (is_high_surrogate(unit)) {
    high_surrogate_ = unit;
  } else if (is_low_surrogate(unit)) {
    out.character(replacement_character);
  } else {
    out.character(unit);
  }
}
