#pragma once

// One row of the end-to-end table, and what the runner of the system that the test is built for
// does with it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace end_to_end {

// What the program's standard input is.
enum class Input : std::uint8_t {
  file,           // the row's input
  never_arrives,  // a pipe that stays open and empty
  // The row's input through a pipe: its first byte alone, the rest once the program has read it.
  first_byte_alone,
  pipe,  // the row's input through a pipe whose writer has gone, as `printf abc |` gives it
  // The row's input through a pipe whose writer stays and writes nothing more until the pause
  // has begun; then one key, and the end.
  pipe_left_open,
  // The same, but the program has read past its value already: the pause takes its key from what
  // it holds, and the test's key stays in the pipe.
  pipe_left_open_key_in_hand,
  // The same as pipe_left_open, but the input's last two bytes (a UTF-16 unit) come in a write of
  // their own, once the program has read the rest.
  pipe_left_open_last_two_bytes_late,
  // The row's input through a pipe whose writer closes it a moment after the program has read
  // it, as a writer that the system runs late does.
  pipe_closed_soon_after,
  // The row's input, then a read that fails: the connection was reset.
  read_fails_after_the_input,
  directory,
  write_only,  // the row's input, opened for writing only
  closed,
};

// What its standard output is.
enum class Output : std::uint8_t {
  file,
  pipe,  // a pipe that the test reads to its end
  full_device,
  closed,
  reader_gone,                  // a pipe whose reader has closed it
  reader_gone_sigpipe_ignored,  // the same, with SIGPIPE ignored as the parent left it (Windows
                                // has no SIGPIPE)
  // A pipe whose reader takes what the row expects of standard output, then leaves, SIGPIPE
  // ignored. The input comes through a pipe: all but its last line at once, that line once the
  // reader has gone, and its end only once the program has ended.
  reader_leaves_before_last_line,
  takes_nothing,      // a file whose every write takes no byte and tells no error
  beyond_size_limit,  // a file, with no room left under the limit on a file's size
  close_fails,        // a file whose close fails with an input/output error, as NFS may tell
};

// What its standard error is.
enum class ErrorOutput : std::uint8_t {
  file,
  // Non-blocking, with room for only a few bytes until the test reads it a moment later.
  pipe_with_little_room,
  // A socket, or on Windows a pipe in message mode, that keeps each write apart.
  keeps_write_boundaries,
};

// The host's command processor, as the program finds it.
enum class Host : std::uint8_t { as_installed, no_command_processor };

// The systems whose programs a row is written for.
enum class Systems : std::uint8_t { all, posix };

struct Case {
  const char* name;  // also the test's name, so letters, digits and underscores alone
  std::string input;
  const char* arguments;
  std::string want_out;  // the program's own bytes, before the pause
  std::string want_err;
  int want_status;
  Input input_kind = Input::file;
  Output output_kind = Output::file;
  Host host = Host::as_installed;
  ErrorOutput error_kind = ErrorOutput::file;
  Systems systems = Systems::all;
};

// Marks a row that only POSIX systems have the means for.
inline Case posix_only(Case c) {
  c.systems = Systems::posix;
  return c;
}

// The input's last line, which a row whose output's reader leaves sends late.
inline std::string_view last_line(std::string_view input) {
  const auto end_of_the_one_before =
      input.substr(0, input.empty() ? 0 : input.size() - 1).rfind('\n');
  return input.substr(end_of_the_one_before == std::string_view::npos ? 0
                                                                      : end_of_the_one_before + 1);
}

struct Outcome {
  std::string out;  // where standard output is a file, or a pipe that the test reads
  std::string err;
  std::vector<std::string> error_writes;  // one each, where standard error keeps them apart
  int status;  // as a shell gives it: 128 + the signal's number where one ended the program
};

// Each system's runner defines the rest.

bool written_for_this_system(Systems systems);

// Why this system cannot set up the row's streams, if it cannot.
std::optional<std::string> cannot_run(const Case& c);

// Runs the program's command as the row says; the command may be a checker's command line.
Outcome run_program(const Case& c, const std::string& command);

// Text with this system's line ends, as its console programs write them.
std::string platform_text(std::string_view text);

// The system's own words for a failure: POSIX's strerror, or Windows' message for its code.
std::string cause(const char* posix, unsigned long windows);
inline constexpr unsigned long windows_disk_full = 112;          // ERROR_DISK_FULL
inline constexpr unsigned long windows_pipe_being_closed = 232;  // ERROR_NO_DATA

// Whether Ctrl-Z ends text input, as Windows' text mode has it.
bool control_z_ends_input();

// A status as a shell gives it where this POSIX signal ended the program.
enum class Signal : std::uint8_t { broken_pipe, file_too_large };
int status_ended_by(Signal signal);

// Ends the lines of the test's own list of rows in LF alone, as CMake reads them.
void end_listed_lines_with_lf();

// Checks what the host's pause wrote after the program's own bytes.
void expect_pause_output(std::string_view rest, Host host);

}  // namespace end_to_end
