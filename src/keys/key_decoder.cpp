#include "keys/key_decoder.hpp"
#include "text/utf8.hpp"

#include <algorithm>

namespace {

constexpr std::uint8_t escape = 0x1b;

bool within(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
  return byte >= low && byte <= high;
}

// A character's first byte, after ESC too.
KeyStep start_of_character(std::uint8_t byte) {
  return utf8_continuations(byte) == 0 ? KeyStep::whole : KeyStep::goes_on;
}

// The bytes after a character's lead byte.
KeyStep rest_of_character(std::span<const std::uint8_t> character, std::uint8_t next) {
  if (!continues_utf8(character, next)) {
    return KeyStep::next_key;
  }
  return character.size() == utf8_continuations(character.front()) ? KeyStep::whole
                                                                   : KeyStep::goes_on;
}

// The bytes of a control sequence or an SS3 key after its "[" or "O", which follows ESC, or
// ESC ESC for Alt.
std::span<const std::uint8_t> after_introducer(std::span<const std::uint8_t> key) {
  return key.subspan(key[1] == escape ? 3 : 2);
}

bool is_parameter(std::uint8_t byte) {
  return within(byte, 0x30, 0x3f);
}

// After ESC "[": parameter bytes, then intermediate bytes, then one final byte; or the Linux
// console's "[" and one byte. rxvt ends its keys with Shift in "$" right after the parameters,
// where ECMA-48 would still await a final byte: there the key is whole.
KeyStep rest_of_control_sequence(std::span<const std::uint8_t> key, std::uint8_t next) {
  const auto sequence = after_introducer(key);
  if (sequence.empty() && next == '[') {
    return KeyStep::goes_on;
  }
  if (!sequence.empty() && sequence.front() == '[') {
    return KeyStep::whole;
  }
  if (within(next, 0x40, 0x7e)) {
    return KeyStep::whole;
  }
  if (next == '$' && !sequence.empty() &&
      std::all_of(sequence.begin(), sequence.end(), is_parameter)) {
    return KeyStep::whole;
  }
  const bool intermediate_seen = within(key.back(), 0x20, 0x2f);
  const bool fits = within(next, 0x20, 0x2f) || (is_parameter(next) && !intermediate_seen);
  if (!fits) {
    return KeyStep::next_key;
  }
  return key.size() + 1 == longest_key ? KeyStep::whole : KeyStep::goes_on;
}

// After ESC "O": one byte, or parameter bytes and then a final byte, as terminals send a key
// with Shift or Ctrl.
KeyStep rest_of_ss3_key(std::span<const std::uint8_t> key, std::uint8_t next) {
  if (is_parameter(next)) {
    return key.size() + 1 == longest_key ? KeyStep::whole : KeyStep::goes_on;
  }
  if (after_introducer(key).empty() || within(next, 0x40, 0x7e)) {
    return KeyStep::whole;
  }
  return KeyStep::next_key;
}

bool introduces_sequence(std::uint8_t byte) {
  return byte == '[' || byte == 'O';
}

}  // namespace

KeyStep next_byte_of_key(std::span<const std::uint8_t> key, std::uint8_t next) {
  if (key.empty()) {
    return next == escape ? KeyStep::goes_on : start_of_character(next);
  }
  if (key.front() != escape) {
    return rest_of_character(key, next);
  }
  const auto after_escape = key.subspan(1);
  if (after_escape.empty()) {
    if (next == escape || introduces_sequence(next)) {
      return KeyStep::goes_on;
    }
    return start_of_character(next);  // Alt with that character
  }
  // ESC ESC: Alt with a control sequence or an SS3 key, as rxvt and iTerm2 send it, or else
  // Alt+Escape.
  const bool alt = after_escape.front() == escape;
  const auto sequence = alt ? after_escape.subspan(1) : after_escape;
  if (sequence.empty()) {
    return introduces_sequence(next) ? KeyStep::goes_on : KeyStep::next_key;
  }
  switch (sequence.front()) {
    case '[':
      return rest_of_control_sequence(key, next);
    case 'O':
      return rest_of_ss3_key(key, next);
    default:
      return rest_of_character(after_escape, next);
  }
}
