#include "host/descriptors.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The runtime's descriptors are in text mode: CR LF reads as LF, Ctrl-Z ends the input, and LF
// is written as CR LF. Text mode would take bytes of UTF-16 characters for those too, so a file
// or pipe is read two bytes first, and after UTF-16's byte-order mark, as it stands.

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int standard_error = 2;

// How often a pipe is looked at while its writer is waited for: a pipe has no wait of its own.
constexpr DWORD writer_poll_ms = 10;

// The runtime counts bytes in an unsigned int.
unsigned int chunk(std::size_t size) {
  return static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX));
}

HANDLE input_handle() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime gives the handle as an integer
  return reinterpret_cast<HANDLE>(_get_osfhandle(standard_input));
}

// The system's own code where the runtime has one, so that the system's message table names the
// cause; the runtime's errno where the failure was the runtime's alone.
std::error_code last_error(int runtime_error) {
  if (_doserrno != 0) {
    return {static_cast<int>(_doserrno), std::system_category()};
  }
  return {runtime_error, std::generic_category()};
}

std::error_code write_all(int descriptor, std::string_view data) {
  while (!data.empty()) {
    _doserrno = 0;
    const int written = _write(descriptor, data.data(), chunk(data.size()));
    if (written < 0) {
      return last_error(errno);
    }
    if (written == 0) {
      // Nothing taken and no error named: the device is full.
      return {ERROR_DISK_FULL, std::system_category()};
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

bool begins_utf16(const char* data, int size) {
  return size == 2 &&
         ((data[0] == '\xff' && data[1] == '\xfe') || (data[0] == '\xfe' && data[1] == '\xff'));
}

// A pipe may give a mark's first byte alone: the second is waited for before the mode is chosen,
// or the rest would be read as text.
int read_start(char* data) {
  const int got = _read(standard_input, data, 2);
  if (got != 1 || (data[0] != '\xff' && data[0] != '\xfe')) {
    return got;
  }
  // At the end, or on a failure that the next read tells again, the one byte is all.
  return _read(standard_input, data + 1, 1) > 0 ? 2 : 1;
}

}  // namespace

std::size_t read_standard_input(char* data, std::size_t size, std::error_code& error) {
  // A console never sends a mark, and is read whole lines at a time, as the runtime reads it.
  static bool first_read = _isatty(standard_input) == 0;
  const bool mark_possible = std::exchange(first_read, false) && size >= 2;
  _doserrno = 0;
  const int got = mark_possible ? read_start(data) : _read(standard_input, data, chunk(size));
  if (got < 0) {
    error = last_error(errno);
    return 0;
  }
  if (mark_possible && begins_utf16(data, got)) {
    _setmode(standard_input, _O_BINARY);
  }
  return static_cast<std::size_t>(got);
}

// A console tells no such thing, but it gives whole lines, so the rest of the line is in hand.
bool standard_input_ready() {
  auto* const input = input_handle();
  DWORD bytes_in_pipe = 0;
  switch (GetFileType(input)) {
    case FILE_TYPE_DISK:
      return true;
    case FILE_TYPE_PIPE:
      // A pipe whose writer has gone is ready too: its end is read at once.
      return PeekNamedPipe(input, nullptr, 0, nullptr, &bytes_in_pipe, nullptr) == 0 ||
             bytes_in_pipe > 0;
    default:
      return false;
  }
}

// Only a pipe has a writer to wait for: a file is ready at once, and a console's user is not
// waited for.
bool standard_input_ready_soon() {
  if (GetFileType(input_handle()) != FILE_TYPE_PIPE) {
    return false;
  }
  for (DWORD waited_ms = 0; waited_ms < static_cast<DWORD>(patience_ms);
       waited_ms += writer_poll_ms) {
    Sleep(writer_poll_ms);
    if (standard_input_ready()) {
      return true;
    }
  }
  return false;
}

// A console in line mode gives a read once Enter ends the line, and text mode takes that line as
// far as a Ctrl-Z in it.
bool standard_input_gives_typed_lines() {
  DWORD mode = 0;
  return GetConsoleMode(input_handle(), &mode) != 0 && (mode & ENABLE_LINE_INPUT) != 0;
}

// Only Enter ends a console's line, and it takes the cursor to the next.
bool output_cursor_beside_typed_text() {
  return false;
}

bool error_cursor_beside_typed_text() {
  return false;
}

// Text mode ends the input at Ctrl-Z; text after a UTF-16 mark, read in binary mode, ends there
// too, so that it reads as the same text saved in ASCII.
bool control_z_ends_text() {
  return true;
}

std::error_code write_standard_output(std::string_view data) {
  return write_all(standard_output, data);
}

std::error_code write_standard_error(std::string_view data) {
  return write_all(standard_error, data);
}

std::error_code close_output_descriptor() {
  _doserrno = 0;
  return _close(standard_output) == 0 ? std::error_code{} : last_error(errno);
}
