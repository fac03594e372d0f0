#include "text/utf8.hpp"

namespace {

bool within(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
  return byte >= low && byte <= high;
}

}  // namespace

std::size_t utf8_continuations(std::uint8_t lead) {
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

// Some leads narrow the byte after them, so that no character is encoded overlong, as a
// surrogate or beyond U+10FFFF.
bool continues_utf8(std::span<const std::uint8_t> begun, std::uint8_t byte) {
  if (begun.size() == 1) {
    switch (begun.front()) {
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
