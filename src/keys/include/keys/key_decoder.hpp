#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// What the next byte does to the key whose bytes have been seen so far.
enum class KeyStep : std::uint8_t {
  goes_on,   // it belongs to the key, and more may follow
  whole,     // it belongs to the key, which it completes
  next_key,  // it does not belong: the key ended before it, and it begins the next one
};

// No key is longer than this: ESC, "[" and at most 16 bytes of a control sequence; with Alt, one
// byte fewer.
inline constexpr std::size_t longest_key = 18;

// Where one key press ends, from its bytes alone: UTF-8 characters (RFC 3629), Escape, ECMA-48
// control sequences (ESC "["), rxvt's keys with Shift (ESC "[", parameter bytes and "$"), SS3 keys
// (ESC "O" and one byte, or parameter bytes and a final byte), the Linux console's function keys
// (ESC "[[" and one byte), Alt with a character (ESC and that character) and Alt with a control
// sequence or an SS3 key (ESC and that key). `key` holds the bytes taken so far, each of which was
// answered goes_on; it is empty for the key's first byte, which is always taken. A key still going
// on when no more bytes come is whole as it stands: ESC ESC alone is Alt+Escape.
[[nodiscard]] KeyStep next_byte_of_key(std::span<const std::uint8_t> key, std::uint8_t next);
