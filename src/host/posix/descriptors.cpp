#include "host/descriptors.hpp"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace {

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

std::error_code write_all(int descriptor, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(descriptor, data.data(), data.size());
    if (written > 0) {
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
