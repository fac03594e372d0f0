// Runs the built program on each row of one table and compares every byte it writes.
// The program's command comes from the command line, so the same table also runs it under a
// checker such as valgrind, and in the Windows build under the host's own command processor.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#define getpid _getpid
#else
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Set once from the command line, before any test runs.
std::string program_command;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

constexpr std::string_view set_prompt = "Enter a coordinate set\n";
constexpr std::string_view result = "The distance between the two points is: ";
constexpr std::string_view own_pause = "Press any key to continue . . . \n";

// The whole dialogue: both sets, then the result line.
std::string full_run(std::string_view distance) {
  std::string text;
  text.append(set_prompt).append("x: y: ").append(set_prompt).append("x: y: ");
  text.append(result).append(distance).append("\n");
  return text;
}

#ifdef _WIN32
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
#else
std::string platform_text(std::string_view text) {
  return std::string(text);
}
#endif

// What fills standard error's pipe with little room before the program starts: all but a few
// bytes of its one page.
std::string error_pipe_filler() {
  return std::string(4096 - 8, '.');
}

// Text as Windows saves it in UTF-16, its byte-order mark first.
std::string utf16(std::u16string_view text, bool big_endian) {
  std::string bytes = big_endian ? "\xfe\xff" : "\xff\xfe";
  for (const char16_t unit : text) {
    const auto low = static_cast<char>(unit & 0xff);
    const auto high = static_cast<char>(unit >> 8);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

#ifdef _WIN32
// Windows' text mode ends the input at Ctrl-Z; elsewhere it is a character, and no digit.
constexpr bool control_z_ends_input = true;
#else
constexpr bool control_z_ends_input = false;
#endif

// The codes of the Windows errors that the table names.
constexpr unsigned long windows_disk_full = 112;          // ERROR_DISK_FULL
constexpr unsigned long windows_pipe_being_closed = 232;  // ERROR_NO_DATA

#ifdef _WIN32
// The system's own words for a failure: on Windows, what its message table says for the code.
std::string cause(const char* /*posix*/, unsigned long windows) {
  return std::system_category().message(static_cast<int>(windows));
}
#else
std::string cause(const char* posix, unsigned long /*windows*/) {
  return posix;
}
#endif

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// What the program's standard input is.
enum class Input : std::uint8_t {
  file,           // the row's input
  never_arrives,  // a pipe that stays open and empty
  // The row's input through a pipe: its first byte alone, the rest once the program has read it.
  first_byte_alone,
  directory,
  write_only,  // the row's input, opened for writing only
  closed,
};

// What its standard output is.
enum class Output : std::uint8_t {
  file,
  full_device,
  closed,
  reader_gone,                  // a pipe whose reader has closed it
  reader_gone_sigpipe_ignored,  // the same, with SIGPIPE ignored as the parent left it (Windows
                                // has no SIGPIPE)
  takes_nothing,                // a file whose every write takes no byte and tells no error
  beyond_size_limit,            // a file, with no room left under the limit on a file's size
};

// What its standard error is.
enum class ErrorOutput : std::uint8_t {
  file,
  // Non-blocking, with room for only a few bytes until the test reads it a moment later.
  pipe_with_little_room,
};

// The host's command processor, as the program finds it.
enum class Host : std::uint8_t { as_installed, no_command_processor };

struct Case {
  const char* name;
  std::string input;
  const char* arguments;
  std::string want_out;  // the program's own bytes, before the pause
  std::string want_err;
  int want_status;
  Input input_kind = Input::file;
  Output output_kind = Output::file;
  Host host = Host::as_installed;
  ErrorOutput error_kind = ErrorOutput::file;
};

struct Outcome {
  std::string out;  // only where standard output is a file
  std::string err;
  int status;  // as a shell gives it: 128 + the signal's number where one ended the program
};

// The files of one run: its input, written first, and what it writes; gone once it is over.
class RunFiles {
 public:
  explicit RunFiles(std::string_view input) { std::ofstream(in, std::ios::binary) << input; }
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  ~RunFiles() {
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
  }

  Outcome outcome(int status) const { return {read_file(out), read_file(err), status}; }

  const std::string stem = "end-to-end-" + std::to_string(getpid());
  const std::filesystem::path in = stem + ".in";
  const std::filesystem::path out = stem + ".out";
  const std::filesystem::path err = stem + ".err";
};

#ifdef _WIN32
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

// No command line makes a pipe whose reader has gone, so the test starts the program itself,
// on a pipe whose reading end it has closed.
Outcome run_with_reader_gone(const RunFiles& files) {
  int ends[2];
  _pipe(ends, 4096, _O_BINARY);
  _close(ends[0]);
  intptr_t status = -1;
  {
    const Redirected in(0, _open(files.in.string().c_str(), _O_RDONLY | _O_BINARY));
    const Redirected out(1, ends[1]);
    const Redirected err(2, _open(files.err.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC,
                                  _S_IREAD | _S_IWRITE));
    status = _spawnl(_P_WAIT, program_command.c_str(), program_command.c_str(), nullptr);
  }
  return files.outcome(static_cast<int>(status));
}

// The program inherits each descriptor's mode: text, as a command processor leaves it.
int open_for_writing(const std::filesystem::path& path) {
  return _open(path.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
}

int text_mode(int descriptor) {
  _setmode(descriptor, _O_TEXT);
  return descriptor;
}

// Only guards against a hang; nothing here measures time.
constexpr int patience_ms = 30'000;

// Whether the program read all that the pipe held before the patience ran out.
bool wait_until_read(int read_end) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime gives the handle as an integer
  auto* const pipe = reinterpret_cast<HANDLE>(_get_osfhandle(read_end));
  for (int waited_ms = 0; waited_ms < patience_ms; waited_ms += 10) {
    DWORD waiting = 0;
    if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) == 0) {
      return false;
    }
    if (waiting == 0) {
      return true;
    }
    Sleep(10);
  }
  return false;
}

// The test starts the program itself, on a pipe that it writes the input to.
Outcome run_with_first_byte_alone(const RunFiles& files, std::string_view input) {
  int ends[2];
  // Not inherited, so that the program sees the end of the input once the test closes its end.
  _pipe(ends, 4096, _O_BINARY | _O_NOINHERIT);
  intptr_t child = -1;
  {
    const Redirected in(0, text_mode(_dup(ends[0])));
    const Redirected out(1, open_for_writing(files.out));
    const Redirected err(2, open_for_writing(files.err));
    child = _spawnl(_P_NOWAIT, program_command.c_str(), program_command.c_str(), nullptr);
  }
  _write(ends[1], input.data(), 1);
  if (!wait_until_read(ends[0])) {
    ADD_FAILURE() << "the program did not read the first byte";
  }
  _write(ends[1], input.data() + 1, static_cast<unsigned int>(input.size() - 1));
  _close(ends[1]);
  _close(ends[0]);
  int status = -1;
  _cwait(&status, child, 0);
  return files.outcome(status);
}

// The host's command processor sets up the program's streams; Wine can show a full device.
std::optional<Outcome> run_program(const Case& c) {
  if (c.error_kind != ErrorOutput::file) {
    return std::nullopt;
  }
  const RunFiles files(c.input);
  if (c.input_kind == Input::first_byte_alone) {
    return run_with_first_byte_alone(files, c.input);
  }
  // The program's first write fails before it reads, so its input may as well be the file.
  if (c.output_kind == Output::reader_gone_sigpipe_ignored) {
    return run_with_reader_gone(files);
  }
  if (c.input_kind != Input::file ||
      (c.output_kind != Output::file && c.output_kind != Output::full_device)) {
    return std::nullopt;
  }
  std::string command;
  if (c.host == Host::no_command_processor) {
    // Set inside the command processor, so that only the program inherits it.
    command.append("set COMSPEC=C:\\nowhere\\cmd.exe&& ");
  }
  command.append(program_command).append(" ").append(c.arguments);
  command.append(" <").append(files.in.string());
  command.append(c.output_kind == Output::full_device ? " >Z:\\dev\\full"
                                                      : " >" + files.out.string());
  command.append(" 2>").append(files.err.string());
  // Wine's command processor hands the test's own descriptors' kinds on to the program, which
  // would take the file for a console if the test's input were one.
  const Redirected input(0, _open(files.in.string().c_str(), _O_RDONLY));
  // NOLINTNEXTLINE(cert-env33-c): the host's command processor starts the program, as a user's does
  return files.outcome(std::system(command.c_str()));
}
#else
// Only guards against a hang; nothing here measures time.
constexpr auto patience = std::chrono::seconds(30);

// In the child: where the stream cannot be set up, its status 126 tells.
void open_as(int descriptor, const std::filesystem::path& path, int flags) {
  const int opened = open(path.c_str(), flags, 0644);
  if (opened < 0) {
    _exit(126);
  }
  if (opened != descriptor) {
    dup2(opened, descriptor);
    close(opened);
  }
}

// The pipes that the test keeps the other end of: input that never arrives, and standard error
// with little room.
struct TestPipes {
  int never_arrives[2] = {-1, -1};
  int first_byte_alone[2] = {-1, -1};
  int error[2] = {-1, -1};
};

// No file system here has a write that takes nothing and tells no error, so the kernel is made to
// answer so: a write to standard output returns 0 without being carried out.
void answer_writes_to_output_with_zero() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),  // its descriptor
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    _exit(126);
  }
}

// Runs in the child, before the program starts.
void arrange_streams(const RunFiles& files, Input input_kind, Output output_kind,
                     const TestPipes& pipes) {
  switch (input_kind) {
    case Input::file:
      open_as(STDIN_FILENO, files.in, O_RDONLY);
      break;
    case Input::never_arrives:
      dup2(pipes.never_arrives[0], STDIN_FILENO);
      break;
    case Input::first_byte_alone:
      dup2(pipes.first_byte_alone[0], STDIN_FILENO);
      break;
    case Input::directory:
      open_as(STDIN_FILENO, ".", O_RDONLY | O_DIRECTORY);
      break;
    case Input::write_only:
      open_as(STDIN_FILENO, files.in, O_WRONLY);
      break;
    case Input::closed:
      close(STDIN_FILENO);
      break;
  }
  static_cast<void>(
      signal(SIGPIPE, output_kind == Output::reader_gone_sigpipe_ignored ? SIG_IGN : SIG_DFL));
  switch (output_kind) {
    case Output::file:
    case Output::takes_nothing:
      open_as(STDOUT_FILENO, files.out, O_WRONLY | O_CREAT | O_TRUNC);
      break;
    case Output::beyond_size_limit: {
      open_as(STDOUT_FILENO, files.out, O_WRONLY | O_CREAT | O_TRUNC);
      // As `ulimit -f 0` sets it; and no core file of the signal that the limit brings.
      const rlimit none{0, 0};
      setrlimit(RLIMIT_FSIZE, &none);
      setrlimit(RLIMIT_CORE, &none);
      break;
    }
    case Output::full_device:
      open_as(STDOUT_FILENO, "/dev/full", O_WRONLY);
      break;
    case Output::closed:
      close(STDOUT_FILENO);
      break;
    case Output::reader_gone:
    case Output::reader_gone_sigpipe_ignored: {
      int ends[2];
      if (pipe(ends) == 0) {
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
      }
      break;
    }
  }
  if (pipes.error[1] != -1) {
    dup2(pipes.error[1], STDERR_FILENO);
  } else {
    open_as(STDERR_FILENO, files.err, O_WRONLY | O_CREAT | O_TRUNC);
  }
  if (output_kind == Output::takes_nothing) {
    answer_writes_to_output_with_zero();
  }
}

bool make_error_pipe_with_little_room(int (&ends)[2]) {
  const std::string filler = error_pipe_filler();
  if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) != 4096 ||
      write(ends[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
    return false;
  }
  return fcntl(ends[1], F_SETFL, O_NONBLOCK) == 0;
}

// Everything in the pipe, once the program has had a moment to find it full, until it closes.
std::string drain_after_a_moment(int descriptor) {
  usleep(100'000);
  std::string drained;
  pollfd ready{descriptor, POLLIN, 0};
  char chunk[4096];
  const int wait_ms = static_cast<int>(std::chrono::milliseconds(patience).count());
  while (poll(&ready, 1, wait_ms) > 0) {
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got <= 0) {
      break;
    }
    drained.append(chunk, static_cast<std::size_t>(got));
  }
  return drained;
}

// The first byte alone, then the rest once the program has taken it from the pipe, then the end.
void write_first_byte_alone(const int (&ends)[2], std::string_view input) {
  if (write(ends[1], input.data(), 1) != 1) {
    ADD_FAILURE() << "the first byte could not be written";
  }
  const auto give_up = std::chrono::steady_clock::now() + patience;
  int waiting = 1;
  while (ioctl(ends[0], FIONREAD, &waiting) == 0 && waiting > 0 &&
         std::chrono::steady_clock::now() < give_up) {
    usleep(1'000);
  }
  if (waiting != 0) {
    ADD_FAILURE() << "the program did not read the first byte";
  }
  input.remove_prefix(1);
  if (write(ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "the rest could not be written";
  }
  close(ends[0]);
  close(ends[1]);
}

int wait_for(pid_t child) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  int raw_status = 0;
  while (waitpid(child, &raw_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "the program did not end";
      kill(child, SIGKILL);
      waitpid(child, &raw_status, 0);
      return -1;
    }
    usleep(10'000);
  }
  return WIFSIGNALED(raw_status) ? 128 + WTERMSIG(raw_status) : WEXITSTATUS(raw_status);
}

// The program runs through the shell, so that its command may be a checker's command line.
std::optional<Outcome> run_program(const Case& c) {
  const RunFiles files(c.input);
  std::string command = "exec " + program_command;
  command.append(" ").append(c.arguments);
  TestPipes pipes;
  // The program holds no writing end of its input, so that it sees the end once the test closes it.
  if ((c.input_kind == Input::never_arrives && pipe(pipes.never_arrives) != 0) ||
      (c.input_kind == Input::first_byte_alone && pipe2(pipes.first_byte_alone, O_CLOEXEC) != 0) ||
      (c.error_kind == ErrorOutput::pipe_with_little_room &&
       !make_error_pipe_with_little_room(pipes.error))) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return std::nullopt;
  }
  const pid_t child = fork();
  if (child == 0) {
    arrange_streams(files, c.input_kind, c.output_kind, pipes);
    if (c.host == Host::no_command_processor) {
      setenv("COMSPEC", "/nowhere/cmd", 1);
    }
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipes.never_arrives[0]);
  close(pipes.error[1]);
  if (pipes.first_byte_alone[1] != -1) {
    write_first_byte_alone(pipes.first_byte_alone, c.input);
  }
  const std::string error_written =
      pipes.error[0] != -1 ? drain_after_a_moment(pipes.error[0]) : "";
  const int status = wait_for(child);
  close(pipes.never_arrives[1]);
  close(pipes.error[0]);
  Outcome outcome = files.outcome(status);
  if (pipes.error[0] != -1) {
    outcome.err = error_written;
  }
  return outcome;
}
#endif

// What the host's pause writes after the program's own bytes.
void expect_pause_output(std::string_view rest, Host host) {
#ifdef _WIN32
  if (host == Host::no_command_processor) {
    EXPECT_EQ(rest, platform_text(own_pause));
  } else {
    // The host's command processor has words of its own; only its presence is ours to check.
    EXPECT_FALSE(rest.empty());
  }
#else
  static_cast<void>(host);
  EXPECT_EQ(rest, own_pause);
#endif
}

std::string error_line(std::string_view message) {
  return "error: " + std::string(message) + "\n";
}

constexpr int status_output_lost = 2;

TEST(EndToEnd, WritesEveryByteAndExitStatusAsExpected) {
  const std::string first_x = std::string(set_prompt) + "x: ";
  const std::string first_y = first_x + "y: ";
  const std::string second_x = first_y + std::string(set_prompt) + "x: ";
  const std::string second_y = second_x + "y: ";
  const std::string output_lost = "error: the output could not be written: ";
  const std::string after_control_z =
      error_line(control_z_ends_input ? "input ended before y of the second coordinate set"
                                      : "y of the second coordinate set is not a whole number: '\\x1a'");
  const Case cases[] = {
      {"sample run", "0\n0\n3\n4\n", "", full_run("5.00"), "", 0},
      {"arguments change nothing", "0\n0\n3\n4\n", "--help -x 7", full_run("5.00"), "", 0},
      {"both values of a set on one line", "3 4\n0 0\n", "", full_run("5.00"), "", 0},
      {"CR LF line ends", "0\r\n0\r\n3\r\n4\r\n", "", full_run("5.00"), "", 0},
      {"UTF-8's byte-order mark",
       "\xef\xbb\xbf"
       "0 0\r\n3 4\r\n",
       "", full_run("5.00"), "", 0},
      {"UTF-16, little-endian", utf16(u"0 0\r\n3 4\r\n", false), "", full_run("5.00"), "", 0},
      {"UTF-16, big-endian", utf16(u"0 0\r\n3 4\r\n", true), "", full_run("5.00"), "", 0},
      {"signs, blanks, tabs and leading zeros", "+007\t-3\n  +0 1", "", full_run("8.06"), "", 0},
      {"trailing text after the fourth number", "0 0 3 4 and more\n", "", full_run("5.00"), "", 0},
      {"identical points", "-5 5 -5 5\n", "", full_run("0.00"), "", 0},
      {"rounded in single precision", "0 0 86 51\n", "", full_run("99.99"), "", 0},
      // Exactly 576.125 in single precision, halfway between two results: glibc and the MinGW-w64
      // formatter that the Windows build links (not msvcrt's) both round the tie to even.
      {"halfway, rounded to even on Linux and Windows", "0 0 576 12\n", "", full_run("576.12"), "",
       0},
      {"beyond 2^24, a whole number in single precision", "0 0 2147483647 0\n", "",
       full_run("2147483648.00"), "", 0},
      {"largest in-range distance", "0 0 2147483647 2147483647\n", "", full_run("3037000448.00"),
       "", 0},
      {"farther apart than 32 bits hold", "-2147483648 0 2147483647 0\n", "",
       full_run("4294967296.00"), "", 0},
      {"the same, points swapped", "2147483647 0 -2147483648 0\n", "", full_run("4294967296.00"),
       "", 0},
      // Then the program pauses by itself, with the text the host's pause would write.
      {"no command processor", "0 0 3 4\nk", "", full_run("5.00"), "", 0, Input::file, Output::file,
       Host::no_command_processor},
      {"letters", "abc\n", "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abc'"), 1},
      {"digits then letters", "12abc\n", "", first_y,
       error_line("y of the first coordinate set is not a whole number: 'abc'"), 1},
      {"UTF-16 with letters", utf16(u"0 0\r\nx 4\r\n", false), "", second_x,
       error_line("x of the second coordinate set is not a whole number: 'x'"), 1},
      {"standard error a non-blocking pipe with little room", "abc\n", "", first_x,
       error_pipe_filler() + error_line("x of the first coordinate set is not a whole number: 'abc'"), 1,
       Input::file, Output::file, Host::as_installed, ErrorOutput::pipe_with_little_room},
      // The mark decides how the rest is read, though a pipe gives it in two reads: after it, the
      // 1A byte of U+011A is no Ctrl-Z.
      {"UTF-16's mark split across two reads", utf16(u"0 0\r\n3 \u011a\r\n", false), "", second_y,
       error_line("y of the second coordinate set is not a whole number: '\\xc4\\x9a'"), 1,
       Input::first_byte_alone},
      {"Ctrl-Z", "0 0\r\n3\x1a 4\r\n", "", second_y, after_control_z, 1},
      // Read as the same text in ASCII is.
      {"U+001A in UTF-16", utf16(u"0 0\r\n3\x1a 4\r\n", false), "", second_y, after_control_z, 1},
      {"decimal point", "0 0 3.7 4\n", "", second_y,
       error_line("y of the second coordinate set is not a whole number: '.7'"), 1},
      {"lone sign", "1 2 + 4\n", "", second_x,
       error_line("x of the second coordinate set is not a whole number: '+'"), 1},
      {"just above the range", "2147483648 0 0 0\n", "", first_x,
       error_line("x of the first coordinate set is out of range (-2147483648 to 2147483647): '2147483648'"), 1},
      {"far below the range", "0 0 0 -99999999999999999999\n", "", second_y,
       error_line("y of the second coordinate set is out of range (-2147483648 to 2147483647): '-9999999999999999999'..."), 1},
      {"no input", "", "", first_x, error_line("input ended before x of the first coordinate set"),
       1},
      {"input ends after one value", "7\n", "", first_y,
       error_line("input ended before y of the first coordinate set"), 1},
      {"input ends after one set, blank lines left", "1 2\n\n  \n", "", second_x,
       error_line("input ended before x of the second coordinate set"), 1},
      {"input ends before the last value", "1 2 3", "", second_y,
       error_line("input ended before y of the second coordinate set"), 1},
      {"input is a directory", "", "", first_x,
       error_line("x of the first coordinate set could not be read: Is a directory"), 1,
       Input::directory},
      {"input open for writing only", "0 0 3 4\n", "", first_x,
       error_line("x of the first coordinate set could not be read: Bad file descriptor"), 1,
       Input::write_only},
      {"input closed", "", "", first_x,
       error_line("x of the first coordinate set could not be read: Bad file descriptor"), 1,
       Input::closed},
      {"output on a full device", "0 0 3 4\n", "", "",
       output_lost + cause("No space left on device", windows_disk_full) + "\n", status_output_lost,
       Input::file, Output::full_device},
      // Nothing can have been asked, so the program does not wait for the input.
      {"output on a full device, input never arrives", "", "", "",
       output_lost + "No space left on device\n", status_output_lost, Input::never_arrives,
       Output::full_device},
      {"output closed", "0 0 3 4\n", "", "", output_lost + "Bad file descriptor\n",
       status_output_lost, Input::file, Output::closed},
      {"output's reader gone, SIGPIPE ignored", "0 0 3 4\n", "", "",
       output_lost + cause("Broken pipe", windows_pipe_being_closed) + "\n", status_output_lost,
       Input::never_arrives, Output::reader_gone_sigpipe_ignored},
#ifndef _WIN32
      {"output's reader gone: ended by SIGPIPE", "0 0 3 4\n", "", "", "", 128 + SIGPIPE,
       Input::never_arrives, Output::reader_gone},
      {"output beyond the file size limit: ended by SIGXFSZ", "0 0 3 4\n", "", "", "",
       128 + SIGXFSZ, Input::never_arrives, Output::beyond_size_limit},
      // Told once, rather than tried again for ever.
      {"output takes nothing and tells no error", "0 0 3 4\n", "", "",
       output_lost + "Input/output error\n", status_output_lost, Input::never_arrives,
       Output::takes_nothing},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.output_kind == Output::takes_nothing &&
        std::getenv("DISTANCE_TEST_UNDER_QEMU") != nullptr) {
      // Emulated, this test asks qemu-user for the kernel's filter, and qemu has none to give.
      std::cout << "skipped under qemu-user: " << c.name << '\n';
      continue;
    }
    const auto outcome = run_program(c);
    if (!outcome) {
      continue;  // the host cannot set the program's streams up so
    }
    if (c.output_kind == Output::file) {
      const std::string want_out = platform_text(c.want_out);
      if (outcome->out.size() < want_out.size()) {
        ADD_FAILURE() << "too little output: " << outcome->out;
        continue;
      }
      EXPECT_EQ(outcome->out.substr(0, want_out.size()), want_out);
      expect_pause_output(std::string_view(outcome->out).substr(want_out.size()), c.host);
    }
    EXPECT_EQ(outcome->err, platform_text(c.want_err));
    EXPECT_EQ(outcome->status, c.want_status);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    program_command.append(i > 1 ? " " : "").append(argv[i]);
  }
  if (program_command.empty()) {
    std::cerr << "usage: " << argv[0]
              << " COMMAND [ARGUMENT...]: the command that starts the program\n";
    return 2;
  }
  return RUN_ALL_TESTS();
}
