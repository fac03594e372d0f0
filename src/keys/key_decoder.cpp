#include "keys/key_decoder.hpp"

namespace {

constexpr std::uint8_t escape = 0x1b;

bool within(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
  return byte >= low && byte <= high;
}

// How many bytes follow a UTF-8 lead byte; 0 for a byte that starts a character alone, or none.
std::size_t continuation_count(std::uint8_t lead) {
  if (within(lead, 0xc2, 0xdf)) {
    return 1;
  }
  if (within(lead, 0xe0, 0xef)) {
    return 2;
  }
  if (within(lead, 0xf0, 0xf4)) {
    return 3;
  }
  return 0;
}

// RFC 3629 narrows the second byte after some leads, so that no character is encoded overlong,
// as a surrogate or beyond U+10FFFF.
bool fits_after(std::span<const std::uint8_t> character, std::uint8_t byte) {
  if (character.size() == 1) {
    switch (character.front()) {
      case 0xe0:
        return within(byte, 0xa0, 0xbf);
      case 0xed:
        return within(byte, 0x80, 0x9f);
      case 0xf0:
        return within(byte, 0x90, 0xbf);
      case 0xf4:
        return within(byte, 0x80, 0x8f);
      default:
        break;
    }
  }
  return within(byte, 0x80, 0xbf);
}

// A character's first byte, after ESC too.
KeyStep start_of_character(std::uint8_t byte) {
  return continuation_count(byte) == 0 ? KeyStep::whole : KeyStep::goes_on;
}

// The bytes after a character's lead byte.
KeyStep rest_of_character(std::span<const std::uint8_t> character, std::uint8_t next) {
  if (!fits_after(character, next)) {
    return KeyStep::next_key;
  }
  return character.size() == continuation_count(character.front()) ? KeyStep::whole
                                                                   : KeyStep::goes_on;
}

// The bytes of a control sequence or an SS3 key after its "[" or "O", which follows ESC, or
// ESC ESC for Alt.
std::span<const std::uint8_t> after_introducer(std::span<const std::uint8_t> key) {
  return key.subspan(key[1] == escape ? 3 : 2);
}

// After ESC "[": parameter bytes, then intermediate bytes, then one final byte; or the Linux
// console's "[" and one byte.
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
  const bool intermediate_seen = within(key.back(), 0x20, 0x2f);
  const bool fits = within(next, 0x20, 0x2f) || (within(next, 0x30, 0x3f) && !intermediate_seen);
  if (!fits) {
    return KeyStep::next_key;
  }
  return key.size() + 1 == longest_key ? KeyStep::whole : KeyStep::goes_on;
}

// After ESC "O": one byte, or parameter bytes and then a final byte, as terminals send a key
// with Shift or Ctrl.
KeyStep rest_of_ss3_key(std::span<const std::uint8_t> key, std::uint8_t next) {
  if (within(next, 0x30, 0x3f)) {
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
