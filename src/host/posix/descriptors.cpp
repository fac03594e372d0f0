#include "host/descriptors.hpp"

#include <cerrno>
#include <cstddef>
#include <string_view>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Whether the last read of a terminal gave text that the user ended without a line end, with
// Ctrl-D, and no terminal has been written to since: its cursor stands beside that text.
bool typed_text_left_open = false;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// A descriptor left non-blocking by the parent says "try again" instead of waiting.
bool must_wait(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Returns once the descriptor is ready, or has hung up or failed, which the next call then tells;
// or the cause of a wait that failed.
std::error_code wait_until_ready(int descriptor, short events) {
  pollfd ready{descriptor, events, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) {
      return last_error();
    }
  }
  return {};
}

// Whether a read of typed lines gave text that Ctrl-D ended: a read that filled its buffer may
// instead hold the start of a longer line, whose rest is still to be read.
bool ended_without_line_end(std::string_view got, std::size_t size) {
  return got.back() != '\n' && standard_input_gives_typed_lines() &&
         (got.size() < size || !standard_input_ready());
}

std::error_code write_all(int descriptor, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(descriptor, data.data(), data.size());
    if (written > 0) {
      typed_text_left_open = typed_text_left_open && isatty(descriptor) == 0;
      data.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      // Nothing taken and no cause told: trying again could only loop.
      return {EIO, std::generic_category()};
    } else if (must_wait(errno)) {
      if (const auto failed = wait_until_ready(descriptor, POLLOUT)) {
        return failed;
      }
    } else if (errno != EINTR) {
      return last_error();
    }
  }
  return {};
}

}  // namespace

std::size_t read_standard_input(char* data, std::size_t size, std::error_code& error) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, data, size);
    if (got > 0) {
      typed_text_left_open = ended_without_line_end({data, static_cast<std::size_t>(got)}, size);
    }
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (must_wait(errno)) {
      error = wait_until_ready(STDIN_FILENO, POLLIN);
    } else if (errno != EINTR) {
      error = last_error();
    }
    if (error) {
      return 0;
    }
  }
}

// A terminal is ready once a whole line, or its end, has been typed.
bool standard_input_ready() {
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

bool standard_input_ready_soon() {
  if (isatty(STDIN_FILENO) != 0) {
    return false;
  }
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  return poll(&ready, 1, patience_ms) > 0;
}

// Canonical mode: a read returns once a line, or what Ctrl-D ended, is whole.
bool standard_input_gives_typed_lines() {
  termios modes{};
  return tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ICANON) != 0;
}

bool output_cursor_beside_typed_text() {
  return typed_text_left_open && isatty(STDOUT_FILENO) != 0;
}

bool error_cursor_beside_typed_text() {
  return typed_text_left_open && isatty(STDERR_FILENO) != 0;
}

// No end of text here: 0x1A is a character like any other.
bool control_z_ends_text() {
  return false;
}

std::error_code write_standard_output(std::string_view data) {
  return write_all(STDOUT_FILENO, data);
}

std::error_code write_standard_error(std::string_view data) {
  return write_all(STDERR_FILENO, data);
}

std::error_code close_output_descriptor() {
  return close(STDOUT_FILENO) == 0 ? std::error_code{} : last_error();
}
