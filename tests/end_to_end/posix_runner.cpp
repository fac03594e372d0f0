// Runs the program as a POSIX shell starts it, with its streams set up as each row says.

#include "case.hpp"
#include "run_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace end_to_end {

namespace {

// Only guards against a hang; nothing here measures time.
constexpr auto patience = std::chrono::seconds(30);
constexpr int patience_ms = static_cast<int>(std::chrono::milliseconds(patience).count());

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

// The pipes and sockets whose other end the test keeps.
struct TestEnds {
  int never_arrives[2] = {-1, -1};
  int first_byte_alone[2] = {-1, -1};
  int input[2] = {-1, -1};  // the row's input, written before the program starts
  int late_input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int error[2] = {-1, -1};
  int failing_input[2] = {-1, -1};
};

// The system call's first argument is 64 bits wide; a descriptor is its low word, which a
// big-endian machine keeps second.
constexpr std::uint32_t first_argument_low_word =
    offsetof(seccomp_data, args) + (std::endian::native == std::endian::big ? 4 : 0);

// Makes the kernel answer one system call on standard output with the given error number, without
// carrying it out: no file system here fails a close, or has a write take nothing and tell no
// error, on demand.
void answer_on_output(long system_call, std::uint32_t error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(system_call), 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, first_argument_low_word),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    _exit(126);
  }
}

// Why no filter of system calls can be installed here, if none can: qemu-user, for one, keeps
// the kernel's to itself.
std::optional<std::string> no_system_call_filter() {
  const pid_t child = fork();
  if (child == 0) {
    sock_filter allow[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
    const sock_fprog program{1, allow};
    const bool installed = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    _exit(installed ? 0 : errno);
  }
  int raw_status = 0;
  if (child < 0 || waitpid(child, &raw_status, 0) != child) {
    return std::string("trying the filter failed: ") + std::strerror(errno);
  }
  if (WIFEXITED(raw_status) && WEXITSTATUS(raw_status) == 0) {
    return std::nullopt;
  }
  return std::string(
             "the kernel's filter of system calls cannot be installed here (qemu-user, "
             "for one, gives none): ") +
         std::strerror(WEXITSTATUS(raw_status));
}

// Runs in the child, before the program starts.
void arrange_input(const RunFiles& files, const Case& c, const TestEnds& ends) {
  if (c.output_kind == Output::reader_leaves_before_last_line) {
    dup2(ends.late_input[0], STDIN_FILENO);
    return;
  }
  switch (c.input_kind) {
    case Input::file:
      open_as(STDIN_FILENO, files.in, O_RDONLY);
      break;
    case Input::never_arrives:
      dup2(ends.never_arrives[0], STDIN_FILENO);
      break;
    case Input::first_byte_alone:
      dup2(ends.first_byte_alone[0], STDIN_FILENO);
      break;
    case Input::pipe:
    case Input::pipe_left_open:
    case Input::pipe_left_open_key_in_hand:
    case Input::pipe_left_open_last_two_bytes_late:
    case Input::pipe_closed_soon_after:
      dup2(ends.input[0], STDIN_FILENO);
      break;
    case Input::read_fails_after_the_input:
      dup2(ends.failing_input[1], STDIN_FILENO);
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
}

// Runs in the child, before the program starts.
void arrange_output(const RunFiles& files, Output output_kind, const TestEnds& ends) {
  const bool sigpipe_ignored = output_kind == Output::reader_gone_sigpipe_ignored ||
                               output_kind == Output::reader_leaves_before_last_line;
  static_cast<void>(signal(SIGPIPE, sigpipe_ignored ? SIG_IGN : SIG_DFL));
  switch (output_kind) {
    case Output::file:
    case Output::takes_nothing:
    case Output::close_fails:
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
      int pipe_ends[2];
      if (pipe(pipe_ends) == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[1]);
      }
      break;
    }
    case Output::pipe:
    case Output::reader_leaves_before_last_line:
      dup2(ends.output[1], STDOUT_FILENO);
      break;
  }
  if (output_kind == Output::takes_nothing) {
    answer_on_output(__NR_write, 0);
  } else if (output_kind == Output::close_fails) {
    answer_on_output(__NR_close, EIO);
  }
}

// What fills standard error's pipe with little room before the program starts: all but a few
// bytes of the least that the kernel gives a pipe, a page, however large its pages are.
std::string fill_error_pipe(int (&ends)[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return "";
  }
  const int size = fcntl(ends[1], F_SETPIPE_SZ, 4096);
  if (size < 4096) {
    return "";
  }
  std::string filler(static_cast<std::size_t>(size) - 8, '.');
  if (write(ends[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size()) ||
      fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) {
    return "";
  }
  return filler;
}

// Everything in the pipe, once the program has had a moment to find it full, until it closes.
std::string drain_after_a_moment(int descriptor) {
  usleep(100'000);
  std::string drained;
  pollfd ready{descriptor, POLLIN, 0};
  char chunk[4096];
  while (poll(&ready, 1, patience_ms) > 0) {
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got <= 0) {
      break;
    }
    drained.append(chunk, static_cast<std::size_t>(got));
  }
  return drained;
}

// Each message that the program's standard error took, once it has ended.
std::vector<std::string> messages(int descriptor) {
  std::vector<std::string> received;
  std::string message(65536, '\0');
  ssize_t got = 0;
  while ((got = recv(descriptor, message.data(), message.size(), MSG_DONTWAIT)) > 0) {
    received.emplace_back(message.data(), static_cast<std::size_t>(got));
  }
  return received;
}

void write_all(int descriptor, std::string_view data) {
  if (write(descriptor, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    ADD_FAILURE() << "writing the program's input failed: " << std::strerror(errno);
  }
}

// Returns once the program has taken all that the pipe holds, or the patience ran out.
void wait_until_read(int read_end, const char* what) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  int waiting = 1;
  while (ioctl(read_end, FIONREAD, &waiting) == 0 && waiting > 0 &&
         std::chrono::steady_clock::now() < give_up) {
    usleep(1'000);
  }
  if (waiting != 0) {
    ADD_FAILURE() << "the program did not read " << what;
  }
}

// The first byte alone, then the rest once the program has taken it from the pipe, then the end.
void write_first_byte_alone(const int (&ends)[2], std::string_view input) {
  write_all(ends[1], input.substr(0, 1));
  wait_until_read(ends[0], "the first byte");
  write_all(ends[1], input.substr(1));
  close(ends[0]);
  close(ends[1]);
}

// The bytes that a row's pipe left open gives late, in a write of their own.
std::string_view late_bytes(const Case& c) {
  const std::size_t late = c.input_kind == Input::pipe_left_open_last_two_bytes_late
                               ? std::min<std::size_t>(2, c.input.size())
                               : 0;
  return std::string_view(c.input).substr(c.input.size() - late);
}

// Reads the output until it holds as many bytes as the row expects, or the program has stopped
// writing, then leaves it; with nothing expected, reads it to its end.
std::string read_then_leave(int descriptor, std::optional<std::string_view> expected) {
  std::string read_so_far;
  pollfd ready{descriptor, POLLIN, 0};
  char chunk[4096];
  while ((!expected || read_so_far.size() < expected->size()) && poll(&ready, 1, patience_ms) > 0) {
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got <= 0) {
      break;
    }
    read_so_far.append(chunk, static_cast<std::size_t>(got));
  }
  close(descriptor);
  return read_so_far;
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

void close_end(int& descriptor) {
  if (descriptor != -1) {
    close(descriptor);
    descriptor = -1;
  }
}

bool left_open(Input kind) {
  return kind == Input::pipe_left_open || kind == Input::pipe_left_open_key_in_hand ||
         kind == Input::pipe_left_open_last_two_bytes_late;
}

bool through_input_pipe(Input kind) {
  return kind == Input::pipe || kind == Input::pipe_closed_soon_after || left_open(kind);
}

// The program holds no end of a pipe but its own, so that it sees the end of its input once the
// test closes it; standard error's little room is filled before it starts.
// The row's input, then a read that fails, as no file fails one on demand: a stream socket whose
// peer closed with bytes unread fails the read after the last byte (ECONNRESET). [1] is the
// program's, and what it sent stays unread at the test's end.
bool make_failing_input(std::string_view input, int (&ends)[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return false;
  }
  const char unread = 0;
  const bool sent = write(ends[1], &unread, 1) == 1;
  write_all(ends[0], input);
  close_end(ends[0]);
  return sent;
}

bool make_test_ends(const Case& c, TestEnds& ends, std::string& error_filler) {
  if ((c.input_kind == Input::never_arrives && pipe(ends.never_arrives) != 0) ||
      (c.input_kind == Input::first_byte_alone && pipe2(ends.first_byte_alone, O_CLOEXEC) != 0)) {
    return false;
  }
  if (c.input_kind == Input::read_fails_after_the_input &&
      !make_failing_input(c.input, ends.failing_input)) {
    return false;
  }
  if (through_input_pipe(c.input_kind)) {
    if (pipe2(ends.input, O_CLOEXEC) != 0) {
      return false;
    }
    const std::string_view input(c.input);
    write_all(ends.input[1], input.substr(0, input.size() - late_bytes(c).size()));
    if (c.input_kind == Input::pipe) {
      close_end(ends.input[1]);
    }
  }
  if (c.output_kind == Output::reader_leaves_before_last_line &&
      pipe2(ends.late_input, O_CLOEXEC) != 0) {
    return false;
  }
  if ((c.output_kind == Output::reader_leaves_before_last_line || c.output_kind == Output::pipe) &&
      pipe2(ends.output, O_CLOEXEC) != 0) {
    return false;
  }
  switch (c.error_kind) {
    case ErrorOutput::file:
      return true;
    case ErrorOutput::pipe_with_little_room:
      error_filler = fill_error_pipe(ends.error);
      return !error_filler.empty();
    case ErrorOutput::keeps_write_boundaries:
      return socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.error) == 0;
  }
  return false;
}

// Whether the output has grown past the row's own bytes, to the pause's, before the program
// ended or the patience ran out.
bool pause_began(const RunFiles& files, const Case& c, pid_t child) {
  const auto grown = [&files, &c] {
    std::error_code unknown;
    return std::filesystem::file_size(files.out, unknown) > c.want_out.size() && !unknown;
  };
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < give_up) {
    if (grown()) {
      return true;
    }
    // A pause that found its key in hand may have ended already.
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0) {
      return grown();
    }
    usleep(1'000);
  }
  return false;
}

// The one key once the pause has begun, then the end of the input.
void give_the_pause_its_key(const RunFiles& files, const Case& c, pid_t child, int& write_end) {
  if (!pause_began(files, c, child)) {
    ADD_FAILURE() << "the program did not reach its pause while the pipe's writer stayed";
  }
  write_all(write_end, "k");
  close_end(write_end);
}

void close_all(TestEnds& ends) {
  for (int* pair : {ends.never_arrives, ends.first_byte_alone, ends.input, ends.late_input,
                    ends.output, ends.error, ends.failing_input}) {
    close_end(pair[0]);
    close_end(pair[1]);
  }
}

// In the child: the streams as the row says, then the program, through the shell so that its
// command may be a checker's command line.
[[noreturn]] void start_program(const RunFiles& files, const Case& c, const TestEnds& ends,
                                const std::string& command) {
  arrange_input(files, c, ends);
  arrange_output(files, c.output_kind, ends);
  if (ends.error[1] != -1) {
    dup2(ends.error[1], STDERR_FILENO);
  } else {
    open_as(STDERR_FILENO, files.err, O_WRONLY | O_CREAT | O_TRUNC);
  }
  if (c.host == Host::no_command_processor) {
    setenv("COMSPEC", "/nowhere/cmd", 1);
  }
  const std::string shell_command = "exec " + command + " " + c.arguments;
  execl("/bin/sh", "sh", "-c", shell_command.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Gives the program its input where the test writes it, and returns what the test read of its
// output.
std::string feed(const Case& c, TestEnds& ends) {
  if (c.input_kind == Input::pipe_closed_soon_after) {
    wait_until_read(ends.input[0], "its input");
    // Well within the moment that the program gives a writer.
    usleep(20'000);
    close_end(ends.input[1]);
    return "";
  }
  if (!late_bytes(c).empty()) {
    wait_until_read(ends.input[0], "the input's first bytes");
    write_all(ends.input[1], late_bytes(c));
  }
  if (ends.first_byte_alone[1] != -1) {
    write_first_byte_alone(ends.first_byte_alone, c.input);
    ends.first_byte_alone[0] = ends.first_byte_alone[1] = -1;
    return "";
  }
  if (c.output_kind == Output::pipe) {
    return read_then_leave(std::exchange(ends.output[0], -1), {});
  }
  if (ends.late_input[1] == -1) {
    return "";
  }
  const std::string_view last = last_line(c.input);
  write_all(ends.late_input[1], std::string_view(c.input).substr(0, c.input.size() - last.size()));
  std::string read_out = read_then_leave(ends.output[0], c.want_out);
  ends.output[0] = -1;
  write_all(ends.late_input[1], last);
  return read_out;
}

// What the program wrote to standard error where the test holds its other end, once it ended.
void take_error_output(const Case& c, const TestEnds& ends, std::string_view filler,
                       std::string_view drained, Outcome& outcome) {
  if (c.error_kind == ErrorOutput::pipe_with_little_room) {
    // The filler comes back first, whole, and the program's own bytes after it.
    if (drained.substr(0, filler.size()) != filler) {
      ADD_FAILURE() << "what filled standard error did not come back whole";
    }
    outcome.err = drained.substr(std::min(filler.size(), drained.size()));
  } else if (c.error_kind == ErrorOutput::keeps_write_boundaries) {
    outcome.error_writes = messages(ends.error[0]);
    outcome.err.clear();
    for (const auto& written : outcome.error_writes) {
      outcome.err += written;
    }
  }
}

}  // namespace

bool written_for_this_system(Systems /*systems*/) {
  return true;
}

std::optional<std::string> cannot_run(const Case& c) {
  if (c.output_kind == Output::takes_nothing || c.output_kind == Output::close_fails) {
    return no_system_call_filter();
  }
  return std::nullopt;
}

Outcome run_program(const Case& c, const std::string& command) {
  // The program may have ended before the test writes the rest of its input.
  static_cast<void>(signal(SIGPIPE, SIG_IGN));
  const RunFiles files(c.input, getpid());
  TestEnds ends;
  std::string error_filler;
  if (!make_test_ends(c, ends, error_filler)) {
    ADD_FAILURE() << "no pipe or socket: " << std::strerror(errno);
    close_all(ends);
    return files.outcome(-1);
  }
  const pid_t child = fork();
  if (child == 0) {
    start_program(files, c, ends, command);
  }
  if (child < 0) {
    ADD_FAILURE() << "no process for the program: " << std::strerror(errno);
    close_all(ends);
    return files.outcome(-1);
  }
  for (int* child_end : {&ends.never_arrives[0], &ends.late_input[0], &ends.output[1],
                         &ends.error[1], &ends.failing_input[1]}) {
    close_end(*child_end);
  }
  const std::string read_out = feed(c, ends);
  if (left_open(c.input_kind)) {
    give_the_pause_its_key(files, c, child, ends.input[1]);
  }
  const std::string error_drained =
      c.error_kind == ErrorOutput::pipe_with_little_room ? drain_after_a_moment(ends.error[0]) : "";
  Outcome outcome = files.outcome(wait_for(child));
  const int key_left = c.input_kind == Input::pipe_left_open_key_in_hand ? 1 : 0;
  int left = 0;
  if (left_open(c.input_kind) && (ioctl(ends.input[0], FIONREAD, &left) != 0 || left != key_left)) {
    ADD_FAILURE() << (key_left == 0 ? "the pause did not take its key"
                                    : "the pause took a key of the test's, not the one in hand");
  }
  if (c.output_kind == Output::reader_leaves_before_last_line || c.output_kind == Output::pipe) {
    outcome.out = read_out;
  }
  take_error_output(c, ends, error_filler, error_drained, outcome);
  close_all(ends);
  return outcome;
}

std::string platform_text(std::string_view text) {
  return std::string(text);
}

std::string cause(const char* posix, unsigned long /*windows*/) {
  return posix;
}

// Ctrl-Z is a character like any other here, and no digit.
bool control_z_ends_input() {
  return false;
}

int status_ended_by(Signal signal) {
  return 128 + (signal == Signal::broken_pipe ? SIGPIPE : SIGXFSZ);
}

void end_listed_lines_with_lf() {}

// The program carries out the pause itself, with the text of the host's pause.
void expect_pause_output(std::string_view rest, Host /*host*/) {
  EXPECT_EQ(rest, "Press any key to continue . . . \n");
}

}  // namespace end_to_end
