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

std::streamsize TextInput::showmanyc() {
  while (!error_ && !decoder_.ended()) {
    if (!can_read_at_once()) {
      // Where the user ended what came, the text has ended there for now.
      if (reads_are_whole()) {
        return -1;
      }
      // A writer that is about to close its pipe, or write on, is given a moment.
      if (!can_read_soon()) {
        return 0;
      }
    }
    const std::size_t got = read_bytes(bytes_.data(), bytes_.size(), error_);
    const std::size_t written = decoder_.decode({bytes_.data(), got}, text_);
    if (written > 0) {
      setg(text_.data(), text_.data(), text_.data() + written);
      return static_cast<std::streamsize>(written);
    }
    if (got == 0) {
      break;
    }
  }
  return -1;  // the text has ended here
}
