// Runs the program as Windows starts it: through the host's command processor where its
// redirections can set the row's streams up, else by the test itself on pipes that it holds.

#include "case.hpp"
#include "run_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

namespace end_to_end {

namespace {

// Only guards against a hang; nothing here measures time.
constexpr int patience_ms = 30'000;

// Puts an open descriptor in place of one of the test's own, and puts the old one back after.
class Redirected {
 public:
  Redirected(int descriptor, int opened) : descriptor_(descriptor), saved_(_dup(descriptor)) {
    _dup2(opened, descriptor);
    _close(opened);
  }
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;
  ~Redirected() {
    _dup2(saved_, descriptor_);
    _close(saved_);
  }

 private:
  int descriptor_;
  int saved_;
};

// Names a missing command processor for the programs that the test starts itself, so that the
// program pauses by itself; the test's own setting comes back after.
class CommandProcessorMissing {
 public:
  explicit CommandProcessorMissing(Host host) : active_(host == Host::no_command_processor) {
    if (active_) {
      const char* const set = std::getenv("COMSPEC");
      saved_ = set != nullptr ? set : "";
      _putenv_s("COMSPEC", R"(C:\nowhere\cmd.exe)");
    }
  }
  CommandProcessorMissing(const CommandProcessorMissing&) = delete;
  CommandProcessorMissing& operator=(const CommandProcessorMissing&) = delete;
  ~CommandProcessorMissing() {
    if (active_) {
      _putenv_s("COMSPEC", saved_.c_str());
    }
  }

 private:
  bool active_;
  std::string saved_;
};

HANDLE handle_of(int descriptor) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime gives the handle as an integer
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// The program inherits each descriptor's mode: text, as a command processor leaves it.
int open_for_writing(const std::filesystem::path& path) {
  return _open(path.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
}

int text_mode(int descriptor) {
  _setmode(descriptor, _O_TEXT);
  return descriptor;
}

// Standard error as a pipe in message mode, which gives its reader each write apart.
class MessagePipe {
 public:
  MessagePipe()
      : name_(R"(\\.\pipe\distance-end-to-end-)" + std::to_string(_getpid())),
        server_(CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_INBOUND,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 65536,
                                 0, nullptr)) {}
  MessagePipe(const MessagePipe&) = delete;
  MessagePipe& operator=(const MessagePipe&) = delete;
  ~MessagePipe() { CloseHandle(server_); }

  // A descriptor of the writing end, in text mode, for the program to inherit; -1 if none.
  int open_writer() const {
    HANDLE writer =
        CreateFileA(name_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (server_ == INVALID_HANDLE_VALUE || writer == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "no pipe in message mode: "
                    << std::system_category().message(static_cast<int>(GetLastError()));
      return -1;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime takes the handle as an integer
    return text_mode(_open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_WRONLY));
  }

  // Each write, once every writer has gone.
  std::vector<std::string> messages() const {
    std::vector<std::string> received;
    std::string message(65536, '\0');
    DWORD got = 0;
    while (ReadFile(server_, message.data(), static_cast<DWORD>(message.size()), &got, nullptr) !=
           0) {
      received.emplace_back(message.data(), got);
    }
    return received;
  }

 private:
  std::string name_;
  HANDLE server_;
};

// Standard error as the row says: the run's file, or the pipe that keeps each write apart.
int open_error_output(const RunFiles& files, const MessagePipe* messages) {
  return messages != nullptr ? messages->open_writer() : open_for_writing(files.err);
}

// No command line makes a pipe whose reader has gone, so the test starts the program itself,
// on a pipe whose reading end it has closed. The program's first write fails before it reads,
// so its input may as well be the file.
int run_with_reader_gone(const RunFiles& files, const std::string& command, int error_output) {
  int ends[2];
  _pipe(ends, 4096, _O_BINARY);
  _close(ends[0]);
  const Redirected in(0, _open(files.in.string().c_str(), _O_RDONLY | _O_BINARY));
  const Redirected out(1, ends[1]);
  const Redirected err(2, error_output);
  return static_cast<int>(_spawnl(_P_WAIT, command.c_str(), command.c_str(), nullptr));
}

// Whether the program read all that the pipe held before the patience ran out.
bool wait_until_read(int read_end) {
  for (int waited_ms = 0; waited_ms < patience_ms; waited_ms += 10) {
    DWORD waiting = 0;
    if (PeekNamedPipe(handle_of(read_end), nullptr, 0, nullptr, &waiting, nullptr) == 0) {
      return false;
    }
    if (waiting == 0) {
      return true;
    }
    Sleep(10);
  }
  return false;
}

void write_all(int descriptor, std::string_view data) {
  if (_write(descriptor, data.data(), static_cast<unsigned int>(data.size())) !=
      static_cast<int>(data.size())) {
    ADD_FAILURE() << "writing the program's input failed";
  }
}

// The test starts the program itself, on a pipe that it writes the input to.
int run_with_first_byte_alone(const RunFiles& files, const Case& c, const std::string& command,
                              int error_output) {
  int ends[2];
  // Not inherited, so that the program sees the end of the input once the test closes its end.
  _pipe(ends, 4096, _O_BINARY | _O_NOINHERIT);
  intptr_t child = -1;
  {
    const Redirected in(0, text_mode(_dup(ends[0])));
    const Redirected out(1, open_for_writing(files.out));
    const Redirected err(2, error_output);
    child = _spawnl(_P_NOWAIT, command.c_str(), command.c_str(), nullptr);
  }
  write_all(ends[1], std::string_view(c.input).substr(0, 1));
  if (!wait_until_read(ends[0])) {
    ADD_FAILURE() << "the program did not read the first byte";
  }
  write_all(ends[1], std::string_view(c.input).substr(1));
  _close(ends[1]);
  _close(ends[0]);
  int status = -1;
  _cwait(&status, child, 0);
  return status;
}

// Whether the output has grown past the row's own bytes, to the pause's, before the program
// ended or the patience ran out.
bool pause_began(const RunFiles& files, const Case& c, intptr_t child) {
  const std::uintmax_t own = platform_text(c.want_out).size();
  const auto grown = [&files, own] {
    std::error_code unknown;
    return std::filesystem::file_size(files.out, unknown) > own && !unknown;
  };
  for (int waited_ms = 0; waited_ms < patience_ms; waited_ms += 10) {
    if (grown()) {
      return true;
    }
    // A pause that found its key in hand may have ended already.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime gives the process as an integer
    if (WaitForSingleObject(reinterpret_cast<HANDLE>(child), 10) == WAIT_OBJECT_0) {
      return grown();
    }
  }
  return false;
}

bool left_open(Input kind) {
  return kind == Input::pipe_left_open || kind == Input::pipe_left_open_key_in_hand ||
         kind == Input::pipe_left_open_last_two_bytes_late;
}

// The test starts the program itself, on a pipe that holds the row's input, written before it
// starts (a row's input fits the pipe), its last two bytes after the program has read the rest
// where the row says so: closed after it, at once or a moment after the program has read it,
// or left open until the pause has begun, then given one key, which the pause takes.
int run_with_input_pipe(const RunFiles& files, const Case& c, const std::string& command,
                        int error_output) {
  int ends[2];
  _pipe(ends, 4096, _O_BINARY | _O_NOINHERIT);
  const std::string_view input(c.input);
  const std::size_t late = c.input_kind == Input::pipe_left_open_last_two_bytes_late
                               ? std::min<std::size_t>(2, input.size())
                               : 0;
  write_all(ends[1], input.substr(0, input.size() - late));
  const bool stays_open = left_open(c.input_kind);
  if (c.input_kind == Input::pipe) {
    _close(ends[1]);
  }
  intptr_t child = -1;
  {
    const Redirected in(0, text_mode(_dup(ends[0])));
    const Redirected out(1, open_for_writing(files.out));
    const Redirected err(2, error_output);
    const CommandProcessorMissing comspec(c.host);
    child = _spawnl(_P_NOWAIT, command.c_str(), command.c_str(), nullptr);
  }
  if (late > 0) {
    if (!wait_until_read(ends[0])) {
      ADD_FAILURE() << "the program did not read the input's first bytes";
    }
    write_all(ends[1], input.substr(input.size() - late));
  }
  if (c.input_kind == Input::pipe_closed_soon_after) {
    if (!wait_until_read(ends[0])) {
      ADD_FAILURE() << "the program did not read its input";
    }
    // Well within the moment that the program gives a writer.
    Sleep(20);
    _close(ends[1]);
  }
  if (stays_open) {
    if (!pause_began(files, c, child)) {
      ADD_FAILURE() << "the program did not reach its pause while the pipe's writer stayed";
    }
    write_all(ends[1], "k");
    _close(ends[1]);
  }
  int status = -1;
  _cwait(&status, child, 0);
  // The writer has gone, so an empty pipe answers as broken.
  const DWORD key_left = c.input_kind == Input::pipe_left_open_key_in_hand ? 1 : 0;
  DWORD left = 0;
  if (stays_open && PeekNamedPipe(handle_of(ends[0]), nullptr, 0, nullptr, &left, nullptr) == 0) {
    left = 0;
  }
  if (stays_open && left != key_left) {
    ADD_FAILURE() << (key_left == 0 ? "the pause did not take its key"
                                    : "the pause took a key of the test's, not the one in hand");
  }
  _close(ends[0]);
  return status;
}

// Reads the output until it holds as many bytes as the row expects, or the program has stopped
// writing, then leaves it.
std::string read_then_leave(int read_end, std::string_view expected) {
  std::string read_so_far;
  char chunk[4096];
  for (int waited_ms = 0; read_so_far.size() < expected.size() && waited_ms < patience_ms;) {
    DWORD waiting = 0;
    if (PeekNamedPipe(handle_of(read_end), nullptr, 0, nullptr, &waiting, nullptr) == 0) {
      break;  // the program has ended
    }
    if (waiting == 0) {
      Sleep(10);
      waited_ms += 10;
      continue;
    }
    const int got = _read(read_end, chunk, sizeof chunk);
    if (got <= 0) {
      break;
    }
    read_so_far.append(chunk, static_cast<std::size_t>(got));
  }
  _close(read_end);
  return read_so_far;
}

// The test starts the program itself, on pipes that it holds the other ends of.
int run_with_reader_leaving(const Case& c, const std::string& command, int error_output,
                            std::string& read_out) {
  int input[2];
  int output[2];
  _pipe(input, 4096, _O_BINARY | _O_NOINHERIT);
  _pipe(output, 4096, _O_BINARY | _O_NOINHERIT);
  intptr_t child = -1;
  {
    const Redirected in(0, text_mode(_dup(input[0])));
    const Redirected out(1, text_mode(_dup(output[1])));
    const Redirected err(2, error_output);
    const CommandProcessorMissing comspec(c.host);
    child = _spawnl(_P_NOWAIT, command.c_str(), command.c_str(), nullptr);
  }
  _close(input[0]);
  _close(output[1]);
  const std::string_view last = last_line(c.input);
  write_all(input[1], std::string_view(c.input).substr(0, c.input.size() - last.size()));
  read_out = read_then_leave(output[0], platform_text(c.want_out));
  write_all(input[1], last);
  int status = -1;
  _cwait(&status, child, 0);
  _close(input[1]);
  return status;
}

// The test starts the program itself, on a pipe for its output that it reads to the end.
int run_with_output_pipe(const RunFiles& files, const std::string& command, int error_output,
                         std::string& read_out) {
  int output[2];
  _pipe(output, 4096, _O_BINARY | _O_NOINHERIT);
  intptr_t child = -1;
  {
    const Redirected in(0, text_mode(_open(files.in.string().c_str(), _O_RDONLY)));
    const Redirected out(1, text_mode(_dup(output[1])));
    const Redirected err(2, error_output);
    child = _spawnl(_P_NOWAIT, command.c_str(), command.c_str(), nullptr);
  }
  _close(output[1]);
  char chunk[4096];
  int got = 0;
  while ((got = _read(output[0], chunk, sizeof chunk)) > 0) {
    read_out.append(chunk, static_cast<std::size_t>(got));
  }
  _close(output[0]);
  int status = -1;
  _cwait(&status, child, 0);
  return status;
}

// The host's command processor sets up the program's streams; Wine can show a full device.
int run_through_command_processor(const RunFiles& files, const Case& c, const std::string& program,
                                  const MessagePipe* messages) {
  std::string command;
  if (c.host == Host::no_command_processor) {
    // Set inside the command processor, so that only the program inherits it.
    command.append("set COMSPEC=C:\\nowhere\\cmd.exe&& ");
  }
  command.append(program).append(" ").append(c.arguments);
  command.append(" <").append(files.in.string());
  command.append(c.output_kind == Output::full_device ? " >Z:\\dev\\full"
                                                      : " >" + files.out.string());
  // A pipe is no name that the command processor could redirect to: the program inherits it
  // as the test's own standard error.
  std::optional<Redirected> error_output;
  if (messages != nullptr) {
    error_output.emplace(2, messages->open_writer());
  } else {
    command.append(" 2>").append(files.err.string());
  }
  // Wine's command processor hands the test's own descriptors' kinds on to the program, which
  // would take the file for a console if the test's input were one.
  const Redirected input(0, _open(files.in.string().c_str(), _O_RDONLY));
  // NOLINTNEXTLINE(cert-env33-c): the host's command processor starts the program, as a user's does
  return std::system(command.c_str());
}

}  // namespace

bool written_for_this_system(Systems systems) {
  return systems == Systems::all;
}

std::optional<std::string> cannot_run(const Case& c) {
  if (c.error_kind == ErrorOutput::pipe_with_little_room) {
    return "the Windows runtime's descriptors have no non-blocking mode";
  }
  if (c.output_kind == Output::close_fails) {
    return "Wine gives no filter of system calls, with which a close could be made to fail; "
           "windows_host/ fails the C runtime's close instead";
  }
  if (c.input_kind == Input::read_fails_after_the_input) {
    return "no stream under Wine fails a read after it gave bytes; windows_host/ fails the C "
           "runtime's read from the first";
  }
  if (c.input_kind == Input::first_byte_alone || c.input_kind == Input::pipe ||
      left_open(c.input_kind) || c.input_kind == Input::pipe_closed_soon_after ||
      c.output_kind == Output::pipe || c.output_kind == Output::reader_gone_sigpipe_ignored ||
      c.output_kind == Output::reader_leaves_before_last_line) {
    return std::nullopt;  // the test starts the program itself
  }
  // What is left, the command processor sets up, with redirections to files and devices alone.
  switch (c.input_kind) {
    case Input::file:
    case Input::first_byte_alone:
    case Input::pipe:
    case Input::pipe_left_open:
    case Input::pipe_left_open_key_in_hand:
    case Input::pipe_left_open_last_two_bytes_late:
    case Input::pipe_closed_soon_after:
    case Input::read_fails_after_the_input:
      break;
    case Input::never_arrives:
      return "the command processor's redirections give no pipe that stays empty";
    case Input::directory:
      return "Windows opens no directory as a file, so no redirection makes one the input";
    case Input::write_only:
      return "the command processor's redirection opens input for reading alone";
    case Input::closed:
      return "the command processor's redirections close no stream";
  }
  if (c.output_kind != Output::file && c.output_kind != Output::full_device) {
    return "the command processor's redirections close no stream";
  }
  return std::nullopt;
}

Outcome run_program(const Case& c, const std::string& command) {
  const RunFiles files(c.input, _getpid());
  std::optional<MessagePipe> messages;
  if (c.error_kind == ErrorOutput::keeps_write_boundaries) {
    messages.emplace();
  }
  const MessagePipe* const message_pipe = messages ? &*messages : nullptr;
  std::string read_out;
  int status = -1;
  if (c.input_kind == Input::first_byte_alone) {
    status = run_with_first_byte_alone(files, c, command, open_error_output(files, message_pipe));
  } else if (c.input_kind == Input::pipe || c.input_kind == Input::pipe_closed_soon_after ||
             left_open(c.input_kind)) {
    status = run_with_input_pipe(files, c, command, open_error_output(files, message_pipe));
  } else if (c.output_kind == Output::reader_gone_sigpipe_ignored) {
    status = run_with_reader_gone(files, command, open_error_output(files, message_pipe));
  } else if (c.output_kind == Output::reader_leaves_before_last_line) {
    status = run_with_reader_leaving(c, command, open_error_output(files, message_pipe), read_out);
  } else if (c.output_kind == Output::pipe) {
    status = run_with_output_pipe(files, command, open_error_output(files, message_pipe), read_out);
  } else {
    status = run_through_command_processor(files, c, command, message_pipe);
  }
  Outcome outcome = files.outcome(status);
  if (c.output_kind == Output::reader_leaves_before_last_line || c.output_kind == Output::pipe) {
    outcome.out = read_out;
  }
  if (messages) {
    outcome.error_writes = messages->messages();
    outcome.err.clear();
    for (const auto& written : outcome.error_writes) {
      outcome.err += written;
    }
  }
  return outcome;
}

// A Windows console program ends each line with CR LF, on standard output and error alike.
std::string platform_text(std::string_view text) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n') {
      converted += '\r';
    }
    converted += c;
  }
  return converted;
}

std::string cause(const char* /*posix*/, unsigned long windows) {
  return std::system_category().message(static_cast<int>(windows));
}

// Windows' text mode ends the input at Ctrl-Z.
bool control_z_ends_input() {
  return true;
}

// Windows has neither signal: the rows that name them are POSIX's alone.
int status_ended_by(Signal /*signal*/) {
  return -1;
}

// Text mode would end them in CR LF. The programs that the test starts inherit its descriptors'
// modes, so only a listing, which starts none, changes it.
void end_listed_lines_with_lf() {
  _setmode(_fileno(stdout), _O_BINARY);
}

void expect_pause_output(std::string_view rest, Host host) {
  if (host == Host::no_command_processor) {
    EXPECT_EQ(rest, platform_text("Press any key to continue . . . \n"));
  } else {
    // The host's command processor has words of its own; only its presence is ours to check.
    EXPECT_FALSE(rest.empty());
  }
}

}  // namespace end_to_end
