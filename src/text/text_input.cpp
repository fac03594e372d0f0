#include "text/text_input.hpp"

TextInput::int_type TextInput::underflow() {
  if (gptr() == egptr() && !error_ && !decoder_.ended()) {
    std::size_t written = 0;
    // A mark, or half a character, can take a read that gives no text yet.
    while (written == 0) {
      const std::size_t got = read_bytes(bytes_.data(), bytes_.size(), error_);
      written = decoder_.decode({bytes_.data(), got}, text_);
      if (got == 0 || decoder_.ended()) {
        break;
      }
    }
    setg(text_.data(), text_.data(), text_.data() + written);
  }
  return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
}
