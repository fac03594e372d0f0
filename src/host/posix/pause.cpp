#include "host/pause.hpp"

#include "host/descriptors.hpp"
#include "host/pause_text.hpp"
#include "keys/key_decoder.hpp"
#include "terminal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iostream>

#include <poll.h>
#include <unistd.h>

// A POSIX host has no pause command, so it is carried out here, without a shell.

namespace {

// One byte, read alone so that whatever follows stays in the input. A read that failed in the
// background is tried again once continued, and once more where the program came to the
// foreground just after the failure; a second failure there is the terminal's own.
bool read_byte(const SingleKeyTerminal& terminal, std::uint8_t& byte) {
  bool tried_again = false;
  for (;;) {
    std::error_code error;
    char c = 0;
    if (read_standard_input(&c, 1, error) == 1) {
      byte = static_cast<std::uint8_t>(c);
      return true;
    }
    if (error != std::errc::io_error) {
      return false;
    }
    const bool stopped = terminal.stopped_as_a_read_would();
    if (!stopped && tried_again) {
      return false;
    }
    tried_again = !stopped;
  }
}

// The next byte, if one comes in time to belong to the same key.
bool next_byte_in_time(const SingleKeyTerminal& terminal, std::uint8_t& byte) {
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  int polled = 0;
  while ((polled = poll(&ready, 1, patience_ms)) < 0 && errno == EINTR) {
  }
  return polled > 0 && read_byte(terminal, byte);
}

// One key press, consumed whole; whatever was typed after it is left for the next reader. A byte
// read past a key that it cannot continue is consumed with it: handed back to the terminal, it
// would land behind whatever arrived meanwhile.
void read_one_key(const SingleKeyTerminal& terminal) {
  std::array<std::uint8_t, longest_key> key{};
  std::size_t length = 0;
  std::uint8_t byte = 0;
  if (!read_byte(terminal, byte)) {
    return;
  }
  KeyStep step = next_byte_of_key({}, byte);
  key.at(length++) = byte;
  while (step == KeyStep::goes_on && length < key.size() && next_byte_in_time(terminal, byte)) {
    step = next_byte_of_key({key.data(), length}, byte);
    if (step == KeyStep::next_key) {
      return;
    }
    key.at(length++) = byte;
  }
}

// After a stop, the shell has written its lines below the pause's text.
constexpr auto pause_text_again = [] {
  std::array<char, pause_text.size() + 1> text{'\n'};
  std::copy(pause_text.begin(), pause_text.end(), text.begin() + 1);
  return text;
}();

}  // namespace

void run_pause_command() {
  std::cout << pause_text << std::flush;
  if (!std::cout) {
    return;  // nobody can have been asked for a key
  }
  if (isatty(STDIN_FILENO) != 0) {
    const SingleKeyTerminal terminal({pause_text_again.data(), pause_text_again.size()});
    if (terminal.is_owned()) {
      read_one_key(terminal);
    }
  } else {
    // Whatever ended the dialogue, the pause reads on from where the input stands.
    std::cin.clear();
    std::cin.get();
  }
  std::cout << std::endl;
}
