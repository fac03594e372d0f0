#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Turns the bytes of the input into the text that the dialogue reads. A byte-order mark at the
// very start names the encoding: UTF-8's is dropped, and after UTF-16's (little- or big-endian)
// the text is written out in UTF-8, so that the same characters read the same whatever they
// were saved as. Without a mark, the bytes are the text.
class TextDecoder {
 public:
  // What U+001A, Ctrl-Z, is in UTF-16 text: a character, or the end of the input, as the host's
  // text mode has it in other text.
  enum class ControlZ : std::uint8_t { character, ends_input };

  explicit TextDecoder(ControlZ control_z) : control_z_(control_z) {}

  // The most that decode writes for `size` bytes in.
  static constexpr std::size_t most_written(std::size_t size) { return 2 * size + 8; }

  // Decodes the next bytes of input into out, which has room for most_written(in.size()), and
  // returns how many it wrote. An empty `in` is the end of the input: what is pending goes out,
  // half a UTF-16 character as U+FFFD.
  std::size_t decode(std::span<const char> in, std::span<char> out);

  // Whether the text has ended, whatever bytes follow.
  [[nodiscard]] bool ended() const { return encoding_ == Encoding::ended; }

 private:
  enum class Encoding : std::uint8_t { undecided, bytes, utf16_little, utf16_big, ended };

  class Writer;
  void decide(Writer& out);
  void start_is_text(Writer& out);
  void take_unit(char16_t unit, Writer& out);

  ControlZ control_z_;
  Encoding encoding_ = Encoding::undecided;
  // The start of the input while it may still be a mark.
  std::array<std::uint8_t, 3> start_{};
  std::size_t start_size_ = 0;
  // The first byte of a UTF-16 unit whose second has not come yet.
  std::uint8_t half_unit_ = 0;
  bool has_half_unit_ = false;
  // A UTF-16 high surrogate waiting for the low one that completes its character.
  char16_t high_surrogate_ = 0;
};
