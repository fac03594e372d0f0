// Runs the built program in a real pseudo-terminal, as a user at a console would.

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Set once from the command line, before any test runs: the program, or an emulator and the
// program, and the null pointer that ends an argument list.
char** program = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

bool started_through_emulator() {
  return program[1] != nullptr;
}

// Only guards against a hang; no test here measures time.
constexpr auto patience = std::chrono::seconds(10);

constexpr std::string_view pause_text = "Press any key to continue . . . ";
// What a stop that ends in the foreground shows again.
constexpr std::string_view pause_text_again = "\r\nPress any key to continue . . . ";

// qemu-user for s390x takes TIOCSTI's argument as a pointer to int, where the kernel reads a
// char: a zero arrives in place of the byte given back, so tests of a given-back byte skip there.
bool gives_back_a_zero() {
  const char* const emulator = std::getenv("DISTANCE_TEST_UNDER_QEMU");
  return emulator != nullptr && std::string_view(emulator).find("s390x") != std::string_view::npos;
}

constexpr std::string_view no_give_back = "qemu-user for s390x cannot give a byte back";

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Byte commands from the test to the shell of a run.
constexpr char resume_in_foreground = 'f';
constexpr char resume_in_background = 'b';
constexpr char keep_waiting = 'w';

// Where the program's standard output goes; standard input and error stay the terminal.
// A pipe is one whose reader the test holds, and can close.
enum class Output : std::uint8_t { terminal, file, pipe, full_device, closed };

// How the shell hands the terminal to the program.
struct Handover {
  bool non_blocking = false;  // standard input left non-blocking
  int ignored_signal = 0;     // a signal left ignored, or 0
  int blocked_signal = 0;     // a signal left blocked, or 0
  // The program in a session of its own, where the terminal is not its controlling terminal,
  // and without CAP_SYS_ADMIN: the kernel refuses it TIOCSTI.
  bool no_byte_given_back = false;
  Output output = Output::terminal;
  bool piped_input = false;        // standard input a pipe that the test writes and holds open
  bool no_descriptors = false;     // RLIMIT_NOFILE 0, under which poll refuses to wait
  bool terminal_min_zero = false;  // the terminal found as `stty min 0` leaves it
};

// The ends of the terminal, the pipes and the file that the shell and the program are given.
struct ShellEnds {
  int terminal;
  int events;
  int commands;
  int output_file;
  int input_pipe;
  int output_pipe;
  int output_reader;  // the test's end of the output pipe, which the shell must not hold
};

// A change of the job's state as waitpid gave it, with the processor time it had used.
struct JobEvent {
  int status;
  std::int64_t cpu_us;
};

[[noreturn]] void run_program(char** program_command, Handover handover, ShellEnds ends) {
  const int terminal = ends.terminal;
  static_cast<void>(signal(SIGTTOU, SIG_DFL));
  if (handover.no_byte_given_back) {
    setsid();
    // Dropped from the bounding set, it is gone from the program that is started next.
    prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0);
  }
  setpgid(0, 0);
  // Before the program starts, so that it begins in the foreground.
  sigset_t tty_output{};
  sigset_t mask_before{};
  sigemptyset(&tty_output);
  sigaddset(&tty_output, SIGTTOU);
  sigprocmask(SIG_BLOCK, &tty_output, &mask_before);
  tcsetpgrp(terminal, getpgrp());
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    dup2(terminal, descriptor);
  }
  if (handover.piped_input) {
    dup2(ends.input_pipe, STDIN_FILENO);
  }
  switch (handover.output) {
    case Output::terminal:
      break;
    case Output::file:
      dup2(ends.output_file, STDOUT_FILENO);
      break;
    case Output::pipe:
      dup2(ends.output_pipe, STDOUT_FILENO);
      break;
    case Output::full_device:
      dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
      break;
    case Output::closed:
      close(STDOUT_FILENO);
      break;
  }
  close_range(3, UINT_MAX, 0);
  if (handover.non_blocking) {
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  }
  if (handover.ignored_signal != 0) {
    static_cast<void>(signal(handover.ignored_signal, SIG_IGN));
  }
  if (handover.blocked_signal != 0) {
    sigset_t blocked{};
    sigemptyset(&blocked);
    sigaddset(&blocked, handover.blocked_signal);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
  }
  if (handover.no_descriptors) {
    rlimit none{};
    getrlimit(RLIMIT_NOFILE, &none);
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &none);
  }
  execv(program_command[0], program_command);
  _exit(127);
}

// Acts as the user's shell: leads a session of its own on the terminal and runs the program
// as a job in its own process group, in the foreground. When the job stops, the shell takes
// the terminal back and obeys one command; it reports each change of the job's state.
[[noreturn]] void run_shell(char** program_command, Handover handover, ShellEnds ends) {
  const int terminal = ends.terminal;
  close(ends.output_reader);
  setsid();
  ioctl(terminal, TIOCSCTTY, 0);
  // A shell takes the terminal back from the background.
  static_cast<void>(signal(SIGTTOU, SIG_IGN));
  const pid_t job = fork();
  if (job == 0) {
    run_program(program_command, handover, ends);
  }
  // A job of its own session leads its own process group already.
  if (!handover.no_byte_given_back) {
    setpgid(job, job);
    tcsetpgrp(terminal, job);
  }
  if (write(ends.events, &job, sizeof job) != sizeof job) {
    _exit(1);
  }
  JobEvent event{};
  rusage usage{};
  while (wait4(job, &event.status, WUNTRACED, &usage) == job) {
    // As a shell does, the terminal is taken back before the stop is told.
    if (WIFSTOPPED(event.status)) {
      tcsetpgrp(terminal, getpgrp());
    }
    const auto seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    event.cpu_us = seconds * 1'000'000 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    if (write(ends.events, &event, sizeof event) != sizeof event) {
      _exit(1);
    }
    if (!WIFSTOPPED(event.status)) {
      _exit(0);
    }
    char command = 0;
    if (read(ends.commands, &command, 1) != 1) {
      _exit(1);
    }
    if (command == resume_in_foreground) {
      tcsetpgrp(terminal, job);
    }
    if (command != keep_waiting) {
      kill(-job, SIGCONT);
    }
  }
  _exit(1);
}

// A fresh pseudo-terminal: what is shown on its screen, what is typed at it, and its modes.
class Terminal {
 public:
  Terminal() {
    // Holding the user's end of the terminal open lets us read its modes at any time.
    if (openpty(&screen_, &user_side_, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    close(screen_);
    close(user_side_);
  }

  int user_side() const { return user_side_; }

  // The modes to compare with at the end, once the test has set the terminal up.
  void note_modes() { ASSERT_EQ(tcgetattr(user_side_, &modes_before_), 0); }

  void type(std::string_view keys) {
    ASSERT_EQ(write(screen_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads what the program shows until `text` has appeared; fails if it never does.
  void expect_shown(std::string_view text) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (shown_.find(text) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up)
          << "never shown: " << text << "\nshown: " << shown_;
      read_available(100);
    }
    shown_.erase(0, shown_.find(text) + text.size());
  }

  // What has been shown since the last text that was waited for, or since this was last asked.
  std::string shown_since() {
    read_available(100);
    return std::exchange(shown_, {});
  }

  void read_available(int wait_ms) {
    pollfd ready{screen_, POLLIN, 0};
    char chunk[256];
    while (poll(&ready, 1, wait_ms) > 0) {
      const ssize_t got = read(screen_, chunk, sizeof chunk);
      if (got <= 0) {
        return;
      }
      shown_.append(chunk, static_cast<std::size_t>(got));
      wait_ms = 0;
    }
  }

  void wait_until_single_key_mode() {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    termios now{};
    do {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the pause never took the terminal";
      usleep(10'000);
      ASSERT_EQ(tcgetattr(user_side_, &now), 0);
    } while ((now.c_lflag & ICANON) != 0);
    EXPECT_EQ(now.c_lflag & ECHO, 0u) << "the key press would be echoed";
  }

  void expect_line_mode() {
    termios now{};
    ASSERT_EQ(tcgetattr(user_side_, &now), 0);
    EXPECT_NE(now.c_lflag & ICANON, 0u) << "the shell was left without line mode";
    EXPECT_NE(now.c_lflag & ECHO, 0u) << "the shell was left without echo";
  }

  void expect_modes_as_before() {
    termios after{};
    ASSERT_EQ(tcgetattr(user_side_, &after), 0);
    EXPECT_TRUE(same_modes(after, modes_before_)) << "the terminal was not put back";
  }

  // Whatever the program left unread in the terminal's input, every byte as a next program
  // that reads single keys would get it, also what line mode would still hold back.
  std::string input_left() {
    termios modes{};
    tcgetattr(user_side_, &modes);
    termios raw = modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(user_side_, TCSANOW, &raw);
    std::string left;
    pollfd ready{user_side_, POLLIN, 0};
    char chunk[256];
    while (poll(&ready, 1, 100) > 0) {
      const ssize_t got = read(user_side_, chunk, sizeof chunk);
      if (got <= 0) {
        break;
      }
      left.append(chunk, static_cast<std::size_t>(got));
    }
    tcsetattr(user_side_, TCSANOW, &modes);
    return left;
  }

 private:
  int screen_ = -1;
  int user_side_ = -1;
  termios modes_before_{};
  std::string shown_;
};

// What /proc tells of a process: its state, and the signals that wait for it and that it blocks.
struct ProcessStatus {
  char state = '?';
  std::uint64_t pending = 0;
  std::uint64_t blocked = 0;
};

bool holds(std::uint64_t signals, int signal_number) {
  return (signals & (std::uint64_t{1} << (signal_number - 1))) != 0;
}

ProcessStatus status_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  ProcessStatus status;
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    std::uint64_t mask = 0;
    if (name == "State:") {
      fields >> status.state;
    } else if (name == "SigPnd:" || name == "ShdPnd:") {
      fields >> std::hex >> mask;
      status.pending |= mask;
    } else if (name == "SigBlk:") {
      fields >> std::hex >> status.blocked;
    }
  }
  return status;
}

// One run of the program with a fresh pseudo-terminal as its console.
class ProgramInTerminal : public Terminal {
 public:
  explicit ProgramInTerminal(Handover handover = {}) {
    if (handover.terminal_min_zero) {
      termios modes{};
      tcgetattr(user_side(), &modes);
      modes.c_cc[VMIN] = 0;
      tcsetattr(user_side(), TCSANOW, &modes);
    }
    note_modes();
    int events[2];
    int commands[2];
    int input[2];
    int output[2];
    output_file_ = memfd_create("output", 0);
    if (pipe(events) != 0 || pipe(commands) != 0 || pipe(input) != 0 || pipe(output) != 0 ||
        output_file_ < 0) {
      ADD_FAILURE() << "no pipe: " << std::strerror(errno);
      return;
    }
    shell_ = fork();
    if (shell_ == 0) {
      run_shell(
          program, handover,
          {user_side(), events[1], commands[0], output_file_, input[0], output[1], output[0]});
    }
    close(events[1]);
    close(commands[0]);
    close(input[0]);
    close(output[1]);
    output_reader_ = output[0];
    events_ = events[0];
    commands_ = commands[1];
    input_ = input[1];
    if (read(events_, &job_, sizeof job_) != sizeof job_) {
      ADD_FAILURE() << "the shell did not start the program";
    }
  }
  ProgramInTerminal(const ProgramInTerminal&) = delete;
  ProgramInTerminal& operator=(const ProgramInTerminal&) = delete;

  ~ProgramInTerminal() {
    if (job_ > 0 && !ended_) {
      kill(job_, SIGKILL);
    }
    if (shell_ > 0) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    close(events_);
    close(commands_);
    close(input_);
    close(output_file_);
    close(output_reader_);
  }

  pid_t pid() const { return job_; }

  // Writes to the program's standard input where that is a pipe.
  void feed(std::string_view data) {
    ASSERT_EQ(write(input_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }

  // Reads the output pipe until TEXT has come, then closes it: the reader leaves.
  void leave_the_output_after(std::string_view text) {
    std::string read_so_far;
    char chunk[256];
    pollfd ready{output_reader_, POLLIN, 0};
    while (read_so_far.find(text) == std::string::npos) {
      ASSERT_GT(poll(&ready, 1, static_cast<int>(patience / std::chrono::milliseconds(1))), 0)
          << "never written: " << text;
      const ssize_t got = read(output_reader_, chunk, sizeof chunk);
      ASSERT_GT(got, 0) << "never written: " << text;
      read_so_far.append(chunk, static_cast<std::size_t>(got));
    }
    close(std::exchange(output_reader_, -1));
  }

  // What the program wrote where its output was a file.
  std::string output_written() const {
    std::string written(static_cast<std::size_t>(lseek(output_file_, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(output_file_, written.data(), written.size(), 0),
              static_cast<ssize_t>(written.size()));
    return written;
  }

  // Enters a whole dialogue at once and waits until the pause has taken the terminal.
  void reach_the_pause() {
    type("0 0 3 4\r");
    expect_shown(pause_text);
    wait_until_single_key_mode();
  }

  // One key without Enter ends the pause: the status given, the key neither echoed nor left for
  // the next reader, the terminal as it was.
  void end_the_pause_with_one_key(int want_status = 0, std::string_view want_shown = "\r\n") {
    type("k");
    const int status = wait_for_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), want_status);
    EXPECT_EQ(shown_since(), want_shown) << "the key was echoed or more was written";
    EXPECT_EQ(input_left(), "") << "the pause had ended before the key";
    expect_modes_as_before();
  }

  bool still_running() {
    pollfd event{events_, POLLIN, 0};
    return poll(&event, 1, 0) == 0;
  }

  // Where the program sleeps, once it does: the kernel's function, or "0" where the kernel does
  // not tell.
  std::string waits_in() {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (status_of(job_).state != 'S') {
      EXPECT_LT(std::chrono::steady_clock::now(), give_up) << "the program never waited";
      usleep(1'000);
    }
    std::ifstream file("/proc/" + std::to_string(job_) + "/wchan");
    std::string function;
    file >> function;
    return function;
  }

  // Once a signal sent to the program has been taken, or held off by its mask, and it sleeps
  // again: whatever the signal was to do, it has done.
  void wait_until_signal_taken(int signal_number) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
      const ProcessStatus status = status_of(job_);
      const bool waits = holds(status.pending, signal_number);
      if ((!waits || holds(status.blocked, signal_number)) && status.state == 'S') {
        return;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the signal was never taken";
      usleep(1'000);
    }
  }

  // The job's next change of state, as waitpid gives it: stopped, exited or ended by a signal.
  int wait_for_change() {
    pollfd event{events_, POLLIN, 0};
    const int wait_ms = static_cast<int>(std::chrono::milliseconds(patience).count());
    if (poll(&event, 1, wait_ms) != 1 || read(events_, &last_, sizeof last_) != sizeof last_) {
      ADD_FAILURE() << "the program neither stopped nor ended";
      return -1;
    }
    last_at_ = std::chrono::steady_clock::now();
    ended_ = !WIFSTOPPED(last_.status);
    return last_.status;
  }

  int wait_for_end() {
    const int status = wait_for_change();
    EXPECT_TRUE(ended_) << "the program stopped instead of ending";
    return status;
  }

  // From here to the job's next change of state, processor_share() tells how much of the time
  // it spent on a processor.
  void mark_processor_time() {
    std::ifstream file("/proc/" + std::to_string(job_) + "/stat");
    std::string field;
    // Past the command's name, which may hold blanks, to the user and system times in ticks.
    std::getline(file, field, ')');
    for (int skipped = 0; skipped < 11; ++skipped) {
      file >> field;
    }
    long user_ticks = 0;
    long system_ticks = 0;
    file >> user_ticks >> system_ticks;
    mark_cpu_us_ = (user_ticks + system_ticks) * 1'000'000 / sysconf(_SC_CLK_TCK);
    mark_at_ = std::chrono::steady_clock::now();
  }

  // Near 1 for a program that spins instead of waiting.
  double processor_share() const {
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(last_at_ - mark_at_);
    return static_cast<double>(last_.cpu_us - mark_cpu_us_) / static_cast<double>(wall.count());
  }

  // Tells the shell what to do with the stopped job.
  void command_shell(char command) { ASSERT_EQ(write(commands_, &command, 1), 1); }

 private:
  int events_ = -1;
  int commands_ = -1;
  int input_ = -1;
  int output_file_ = -1;
  int output_reader_ = -1;
  pid_t shell_ = -1;
  pid_t job_ = -1;
  bool ended_ = false;
  JobEvent last_{};
  std::chrono::steady_clock::time_point last_at_;
  std::int64_t mark_cpu_us_ = 0;
  std::chrono::steady_clock::time_point mark_at_;
};

// A spinning program takes about all of the time that it runs.
constexpr double most_a_waiting_program_takes = 0.5;

TEST(Terminal, ShowsEachPromptBeforeWaitingAndPausesForOneKey) {
  // A parent may hand over its terminal non-blocking; the program still waits for each entry,
  // without spinning.
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking input" : "blocking input");
    ProgramInTerminal run({.non_blocking = non_blocking});
    run.expect_shown("Enter a coordinate set\r\nx: ");
    run.mark_processor_time();
    usleep(100'000);
    EXPECT_TRUE(run.still_running());
    run.type("0\r");
    run.expect_shown("y: ");
    run.type("0\r");
    run.expect_shown("Enter a coordinate set\r\nx: ");
    run.type("3 4\r");
    run.expect_shown("3 4\r\ny: The distance between the two points is: 5.00\r\n");
    run.expect_shown(pause_text);
    run.wait_until_single_key_mode();
    usleep(100'000);
    EXPECT_TRUE(run.still_running());

    run.end_the_pause_with_one_key();
    EXPECT_LT(run.processor_share(), most_a_waiting_program_takes) << "it spun while waiting";
  }
}

struct KeyRow {
  const char* name;
  const char* first;  // the key's bytes that arrive at once
  const char* rest;   // those that arrive a little later, as over a slow link
  // Whether the pause learns that the key has ended only from the byte after it, which it then
  // gives back.
  bool gives_back = false;
};

const KeyRow key_rows[] = {
    {"a_letter", "k", ""},
    {"an_arrow_key", "\x1b[A", ""},
    {"an_arrow_key_split", "\x1b", "[A"},
    {"a_function_key_split", "\x1b[1", "5~"},
    {"an_arrow_key_in_application_mode_split", "\x1bO", "A"},
    {"a_two_byte_character_split", "\xc3", "\xa9"},
    {"a_three_byte_character", "\xe2\x82\xac", ""},
    {"a_byte_of_ISO_8859_1", "\xe9", "", true},
    {"a_lead_byte_without_its_continuation", "\xc3", "", true},
    {"Alt_with_a_two_byte_character", "\x1b\xc3\xa9", ""},
    {"Alt_with_Escape", "\x1b\x1b", "", true},
    {"an_F1_key_of_the_Linux_console", "\x1b[[A", ""},
    {"Shift_F1_from_konsole", "\x1bO2P", ""},
    {"Shift_F1_from_a_VTE_terminal_split", "\x1bO1;", "2P"},
    {"Alt_with_an_arrow_key_from_rxvt", "\x1b\x1b[A", ""},
    {"Alt_with_Page_Up_from_rxvt_split", "\x1b\x1b", "[5~"},
    // Neither holds output, as they would with Enter.
    {"Ctrl_S", "\x13", ""},
    {"Ctrl_Q", "\x11", ""},
};

// Names each test of a table after its row.
struct RowName {
  std::string operator()(const auto& row) const { return row.param.name; }
};

// A row of a table: it has a name.
template <typename Row>
concept Named = std::is_same_v<decltype(Row::name), const char*>;

// Prints a row by its name in a failure's report, rather than by its bytes.
template <Named Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

class KeyPress : public testing::TestWithParam<KeyRow> {};

// What is typed after the key is left in order; where the kernel refuses to take a byte back,
// only that byte is lost.
TEST_P(KeyPress, IsConsumedWholeAndWhatFollowsIsLeft) {
  const KeyRow& row = GetParam();
  if (row.gives_back && gives_back_a_zero()) {
    GTEST_SKIP() << no_give_back;
  }
  for (const bool refused : {false, true}) {
    if (refused && !row.gives_back) {
      continue;
    }
    SCOPED_TRACE(refused ? "TIOCSTI refused" : "TIOCSTI allowed");
    ProgramInTerminal run({.no_byte_given_back = refused});
    run.reach_the_pause();
    run.type(row.first);
    usleep(30'000);
    run.type(std::string(row.rest) + "ls\r");
    const int status = run.wait_for_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    run.expect_modes_as_before();
    EXPECT_EQ(run.input_left(), refused ? "s\n" : "ls\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPress, testing::ValuesIn(key_rows), RowName{});

// A paste holds more than the terminal can take back behind a given-back byte.
TEST(Terminal, APasteAfterAByteToGiveBackStaysInOrder) {
  std::string paste;
  for (int line = 0; paste.size() < 8000; ++line) {
    paste += "line " + std::to_string(line) + " of a paste\n";
  }
  if (gives_back_a_zero()) {
    GTEST_SKIP() << no_give_back;
  }
  ProgramInTerminal run;
  run.reach_the_pause();
  // é in ISO 8859-1 is a UTF-8 lead byte, so the pause reads the paste's first byte too.
  run.type("\xe9" + paste);
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  run.expect_modes_as_before();
  const std::string left = run.input_left();
  if (left != paste) {
    EXPECT_EQ(left, paste.substr(1)) << "more than the given-back byte lost, or reordered";
  }
}

// Keys that end by patience alone, with nothing typed after them: the pause must end without
// waiting for, or taking, a next key.
class KeyEndedByPatience : public testing::TestWithParam<KeyRow> {};

TEST_P(KeyEndedByPatience, EndsThePause) {
  ProgramInTerminal run;
  run.reach_the_pause();
  run.type(GetParam().first);
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.shown_since(), "\r\n");
  run.expect_modes_as_before();
  EXPECT_EQ(run.input_left(), "");
}

const KeyRow patience_rows[] = {
    {"Escape", "\x1b", ""},
    {"a_control_sequence_cut_off", "\x1b[1;", ""},
    {"an_application_mode_key_cut_off", "\x1bO", ""},
    {"a_three_byte_character_cut_off", "\xe2\x82", ""},
    {"Alt_with_Escape", "\x1b\x1b", ""},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyEndedByPatience, testing::ValuesIn(patience_rows), RowName{});

// A stop and a continue while the pause waits for the next byte of a key: the key neither splits
// nor waits for ever, and the pause does not spin.
struct StopInKeyRow {
  const char* name;
  const char* typed_while_stopped;  // in line mode, with Enter
  const char* left;
  bool waits_out_its_patience;  // after the continue, nothing comes in time
};

class StopInKey : public testing::TestWithParam<StopInKeyRow> {};

TEST_P(StopInKey, KeepsTheKeyWhole) {
  const StopInKeyRow& row = GetParam();
  // The stop must come within the key's patience; on a busy machine it may come too late, and
  // the run is made again.
  for (int attempt = 1;; ++attempt) {
    ProgramInTerminal run;
    run.reach_the_pause();
    if (run.waits_in() == "0") {
      GTEST_SKIP() << "the kernel does not tell where a process waits (/proc/PID/wchan)";
    }
    run.type("\x1b");
    // A stop typed before the program has read the Escape would flush it from the terminal; once
    // read, the pause polls for the next byte.
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (run.waits_in().find("poll") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the pause never polled";
      usleep(1'000);
    }
    run.type("\x1a");  // Ctrl-Z
    const int stopped = run.wait_for_change();
    if (!WIFSTOPPED(stopped)) {
      ASSERT_LT(attempt, 3) << "each time, the pause ended before the stop came";
      continue;
    }
    run.expect_modes_as_before();
    run.type(row.typed_while_stopped);
    run.mark_processor_time();
    run.command_shell(resume_in_foreground);
    run.expect_shown(pause_text_again);
    const int status = run.wait_for_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    run.expect_modes_as_before();
    EXPECT_EQ(run.input_left(), row.left);
    if (row.waits_out_its_patience) {
      EXPECT_LT(run.processor_share(), most_a_waiting_program_takes) << "it spun while waiting";
    }
    return;
  }
}

const StopInKeyRow stop_in_key_rows[] = {
    {"the_rest_of_an_arrow_key_typed_while_stopped", "[Als\r", "ls\n", false},
    {"Escape_alone", "", "", true},
};

INSTANTIATE_TEST_SUITE_P(Keys, StopInKey, testing::ValuesIn(stop_in_key_rows), RowName{});

// With input a pipe the pause takes one character, here the line end after the last number, and
// does not wait for another while the pipe stays open.
TEST(Terminal, APauseOnPipedInputTakesOneCharacter) {
  ProgramInTerminal run({.piped_input = true});
  run.feed("0 0 3 4\n");
  run.expect_shown("The distance between the two points is: 5.00\r\n");
  run.expect_shown(pause_text);
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.shown_since(), "\r\n");
  run.expect_modes_as_before();
}

TEST(Terminal, OutputToAFileStillPausesForOneKeyAndKeepsWhatWasTypedAfterIt) {
  if (gives_back_a_zero()) {
    GTEST_SKIP() << no_give_back;
  }
  ProgramInTerminal run({.output = Output::file});
  run.type("0 0 3 4\r");
  run.wait_until_single_key_mode();
  EXPECT_EQ(run.shown_since(), "0 0 3 4\r\n") << "only the typed line's echo is on the screen";
  run.type("\xc3");
  usleep(30'000);
  run.type("ls\r");
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.shown_since(), "") << "the key was echoed";
  run.expect_modes_as_before();
  EXPECT_EQ(run.input_left(), "ls\n");
  EXPECT_EQ(run.output_written(),
            "Enter a coordinate set\nx: y: Enter a coordinate set\nx: y: "
            "The distance between the two points is: 5.00\n" +
                std::string(pause_text) + "\n");
}

// With output gone, nobody can be asked for a key: the program ends at once, without one.
TEST(Terminal, OutputThatIsGoneEndsTheRunAtOnce) {
  struct Case {
    Output output;
    int cause;
  };
  for (const Case c : {Case{Output::full_device, ENOSPC}, Case{Output::closed, EBADF}}) {
    SCOPED_TRACE(std::strerror(c.cause));
    ProgramInTerminal run({.output = c.output});
    run.expect_shown("error: the output could not be written: " + std::string(strerror(c.cause)) +
                     "\r\n");
    const int status = run.wait_for_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    run.expect_modes_as_before();
  }
}

// Output that goes after the last prompt, at the pause's text after a bad value: still nobody can
// be asked for a key.
TEST(Terminal, OutputThatGoesAtThePauseEndsTheRunAtOnce) {
  ProgramInTerminal run({.ignored_signal = SIGPIPE, .output = Output::pipe});
  run.type("0\r");
  run.leave_the_output_after("x: y: ");
  run.type("abc\r");
  run.expect_shown(
      "error: y of the first coordinate set is not a whole number: 'abc'\r\n"
      "error: the output could not be written: " +
      std::string(strerror(EPIPE)) + "\r\n");
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(run.input_left(), "");
  run.expect_modes_as_before();
}

// Under RLIMIT_NOFILE 0 poll refuses to wait: a read that must wait fails, and says why.
TEST(Terminal, AWaitThatTheSystemRefusesIsToldAndEnds) {
  if (started_through_emulator()) {
    GTEST_SKIP() << "the emulator cannot start a program when no descriptor can be opened";
  }
  ProgramInTerminal run({.non_blocking = true, .no_descriptors = true});
  const int status = run.wait_for_end();
  const std::string shown = run.shown_since();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 &&
      shown.find("shared libraries") != std::string::npos) {
    GTEST_SKIP() << "the program is linked dynamically, and its loader cannot open a library";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(
      shown,
      "Enter a coordinate set\r\nx: error: x of the first coordinate set could not be read: " +
          std::string(strerror(EINVAL)) + "\r\n" + std::string(pause_text) + "\r\n");
  run.expect_modes_as_before();
}

TEST(Terminal, PutsTheTerminalBackWhenASignalEndsThePause) {
  struct Case {
    const char* name;
    int signal_number;
    bool typed;  // sent as a key, as Ctrl-C is
  };
  const Case cases[] = {
      {"Ctrl-C", SIGINT, true},
      {"hang-up", SIGHUP, false},
      {"termination", SIGTERM, false},
      {"user signal 1", SIGUSR1, false},
      {"user signal 2", SIGUSR2, false},
      {"alarm", SIGALRM, false},
      {"virtual timer", SIGVTALRM, false},
      {"profiling timer", SIGPROF, false},
      {"CPU time limit", SIGXCPU, false},
      {"file size limit", SIGXFSZ, false},
      {"broken pipe", SIGPIPE, false},
      {"the first real-time signal", SIGRTMIN, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramInTerminal run;
    run.reach_the_pause();
    if (c.typed) {
      run.type("\x03");
    } else {
      kill(run.pid(), c.signal_number);
    }
    const int status = run.wait_for_end();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    run.expect_modes_as_before();
  }
}

// What must change nothing at the pause: it still takes one key, in single-key mode.
struct UnchangedRow {
  const char* name;
  Handover handover;
  std::array<int, 2> signals;  // sent at the pause, one after another; a 0 is none
};

class PauseUnchanged : public testing::TestWithParam<UnchangedRow> {};

TEST_P(PauseUnchanged, StillTakesOneKey) {
  const UnchangedRow& row = GetParam();
  ProgramInTerminal run(row.handover);
  run.reach_the_pause();
  for (const int signal_number : row.signals) {
    if (signal_number == 0) {
      continue;
    }
    kill(run.pid(), signal_number);
    run.wait_until_signal_taken(signal_number);
  }
  run.wait_until_single_key_mode();
  run.end_the_pause_with_one_key();
}

const UnchangedRow unchanged_rows[] = {
    {"a_resize", {}, {SIGWINCH}},
    {"a_child_that_ended", {}, {SIGCHLD}},
    {"urgent_data", {}, {SIGURG}},
    // Not stopped before, so there is nothing to show again.
    {"a_continue", {}, {SIGCONT}},
    // Taken for a stop, the resize would have the continue show the text again.
    {"a_resize_then_a_continue", {}, {SIGWINCH, SIGCONT}},
    {"a_signal_the_caller_left_ignored", {.ignored_signal = SIGUSR1}, {SIGUSR1}},
    {"a_signal_the_caller_left_blocked", {.blocked_signal = SIGUSR1}, {SIGUSR1}},
    {"a_terminal_found_with_min_0", {.terminal_min_zero = true}, {}},
};

INSTANTIATE_TEST_SUITE_P(Signals, PauseUnchanged, testing::ValuesIn(unchanged_rows), RowName{});

// Ctrl-S holds the terminal's output, so that a non-blocking write says "try again" until
// Ctrl-Q: the error line must wait for it, and come whole.
TEST(Terminal, ErrorLineWaitsWhileOutputIsHeld) {
  ProgramInTerminal run({.non_blocking = true});
  run.expect_shown("x: ");
  run.type("\x13");
  run.type("abc\r");
  usleep(200'000);
  run.type("\x11");
  run.expect_shown("error: x of the first coordinate set is not a whole number: 'abc'\r\n");
  run.expect_shown(pause_text);
  run.wait_until_single_key_mode();
  run.end_the_pause_with_one_key(1);
}

// Ctrl-Z gives the terminal back; resumed in the background, the pause touches nothing and
// shows nothing, and its read stops it; in the foreground it takes single-key mode again,
// shows its text again and goes on waiting for its key.
TEST(Terminal, SuspendedPauseGivesTheTerminalBackAndTakesItAgainInTheForeground) {
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking input" : "blocking input");
    ProgramInTerminal run({.non_blocking = non_blocking});
    run.reach_the_pause();

    run.type("\x1a");  // Ctrl-Z
    const int stopped = run.wait_for_change();
    ASSERT_TRUE(WIFSTOPPED(stopped));
    EXPECT_EQ(WSTOPSIG(stopped), SIGTSTP);
    run.expect_modes_as_before();

    // A read that waits in poll, as one on non-blocking input does, is not stopped in the
    // background, so the shell could not bring it back.
    if (!non_blocking) {
      run.command_shell(resume_in_background);
      const int stopped_again = run.wait_for_change();
      ASSERT_TRUE(WIFSTOPPED(stopped_again));
      EXPECT_EQ(WSTOPSIG(stopped_again), SIGTTIN);
      run.expect_modes_as_before();
      EXPECT_EQ(run.shown_since(), "") << "shown in the background";
    }

    run.command_shell(resume_in_foreground);
    run.expect_shown(pause_text_again);
    run.wait_until_single_key_mode();
    usleep(100'000);
    EXPECT_TRUE(run.still_running()) << "the pause ended without a key";
    run.end_the_pause_with_one_key();
  }
}

TEST(Terminal, SuspendedPauseEndsWhenKilledFromTheBackground) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    ProgramInTerminal run;
    run.reach_the_pause();
    run.type("\x1a");
    ASSERT_TRUE(WIFSTOPPED(run.wait_for_change()));

    // As a shell's kill does for a stopped job: the signal, then a continue so that it is taken.
    kill(run.pid(), signal_number);
    kill(run.pid(), SIGCONT);
    run.command_shell(keep_waiting);
    const int status = run.wait_for_end();
    ASSERT_TRUE(WIFSIGNALED(status)) << "stopped by " << WSTOPSIG(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    run.expect_modes_as_before();
  }
}

// A real interactive shell on the terminal, which starts the program as a job of its own.
class ShellInTerminal : public Terminal {
 public:
  static constexpr std::string_view prompt = "shell> ";

  explicit ShellInTerminal(std::vector<const char*> command) {
    note_modes();
    command.push_back(nullptr);
    shell_ = fork();
    if (shell_ == 0) {
      setsid();
      ioctl(user_side(), TIOCSCTTY, 0);
      for (int descriptor = 0; descriptor < 3; ++descriptor) {
        dup2(user_side(), descriptor);
      }
      close_range(3, UINT_MAX, 0);
      setenv("PS1", std::string(prompt).c_str(), 1);
      execvp(command[0], const_cast<char* const*>(command.data()));
      _exit(127);
    }
    expect_shown(prompt);
  }
  ShellInTerminal(const ShellInTerminal&) = delete;
  ShellInTerminal& operator=(const ShellInTerminal&) = delete;
  ~ShellInTerminal() {
    kill(-shell_, SIGKILL);
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }

  void run(std::string_view line) {
    type(std::string(line) + "\r");
    expect_shown(prompt);
  }

  // Starts the program and enters a whole dialogue.
  void reach_the_pause() {
    std::string line;
    for (char** word = program; *word != nullptr; ++word) {
      line += std::string(line.empty() ? "" : " ") + "'" + *word + "'";
    }
    type(line + "\r");
    expect_shown("x: ");
    type("0 0 3 4\r");
    expect_shown(pause_text);
    wait_until_single_key_mode();
  }

  void suspend() {
    type("\x1a");
    expect_shown("Stopped");
    expect_shown(prompt);
    expect_line_mode();
  }

  void bring_to_the_foreground() {
    type("fg\r");
    expect_shown(pause_text_again);
    wait_until_single_key_mode();
  }

  void end_the_pause_with_one_key() {
    type("k");
    expect_shown(prompt);
    expect_line_mode();
    type("echo status $?\r");
    expect_shown("status 0\r\n");
    expect_shown(prompt);
    expect_modes_as_before();
  }

 private:
  pid_t shell_ = -1;
};

bool found_on_path(const char* name) {
  const char* folders = std::getenv("PATH");
  std::istringstream path(folders != nullptr ? folders : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    if (access((folder + "/" + name).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

TEST(Terminal, BashsJobControlStopBackgroundForeground) {
  if (!found_on_path("bash")) {
    GTEST_SKIP() << "bash is not installed";
  }
  ShellInTerminal shell({"bash", "--norc", "--noprofile", "--noediting", "-i"});
  // Told at once, so that the stop of the read in the background can be waited for.
  shell.run("set -b");
  shell.reach_the_pause();
  shell.suspend();
  shell.type("bg\r");
  shell.expect_shown("Stopped");
  EXPECT_EQ(shell.shown_since().find(pause_text), std::string::npos) << "shown in the background";
  shell.expect_line_mode();
  shell.bring_to_the_foreground();
  shell.end_the_pause_with_one_key();
}

TEST(Terminal, DashsJobControlStopForegroundStop) {
  if (!found_on_path("dash")) {
    GTEST_SKIP() << "dash is not installed";
  }
  ShellInTerminal shell({"dash", "-i"});
  shell.reach_the_pause();
  shell.suspend();
  shell.bring_to_the_foreground();
  shell.suspend();
  shell.bring_to_the_foreground();
  shell.end_the_pause_with_one_key();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // CMake lists the cases without a program, to make each a test of its own.
  if (argc < 2 && !GTEST_FLAG_GET(list_tests)) {
    std::cerr << "usage: " << argv[0] << " [EMULATOR [ARGUMENT...]] PROGRAM\n";
    return 2;
  }
  program = argv + 1;
  return RUN_ALL_TESTS();
}
