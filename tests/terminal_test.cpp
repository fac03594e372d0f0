// Runs the built program in a real pseudo-terminal, as a user at a console would.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Set once from the command line, before any test runs: the program, or an emulator and the
// program, and the null pointer that ends an argument list.
char** program = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Only guards against a hang; no test here measures time.
constexpr auto patience = std::chrono::seconds(10);

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Byte commands from the test to the shell of a run.
constexpr char resume_in_foreground = 'f';
constexpr char keep_waiting = 'w';

// Acts as the user's shell: leads a session of its own on the terminal and runs the program
// as a job in its own process group, in the foreground. When the job stops, the shell takes
// the terminal back and obeys one command; it reports each change of the job's state as the
// raw status that waitpid gave.
// The shell's ends of the terminal and of the pipes to and from the test.
struct ShellEnds {
  int terminal;
  int events;
  int commands;
};

// How the shell hands the terminal to the program.
struct Handover {
  bool non_blocking = false;  // standard input left non-blocking
  int ignored_signal = 0;     // a signal left ignored, or 0
  // The program in a session of its own, where the terminal is not its controlling terminal,
  // and without CAP_SYS_ADMIN: the kernel refuses it TIOCSTI.
  bool no_byte_given_back = false;
};

[[noreturn]] void run_shell(char** program_command, Handover handover, ShellEnds ends) {
  const int terminal = ends.terminal;
  setsid();
  ioctl(terminal, TIOCSCTTY, 0);
  // A shell takes the terminal back from the background.
  static_cast<void>(signal(SIGTTOU, SIG_IGN));
  const pid_t job = fork();
  if (job == 0) {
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
    if (handover.non_blocking) {
      fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    if (handover.ignored_signal != 0) {
      static_cast<void>(signal(handover.ignored_signal, SIG_IGN));
    }
    execv(program_command[0], program_command);
    _exit(127);
  }
  // A job of its own session leads its own process group already.
  if (!handover.no_byte_given_back) {
    setpgid(job, job);
    tcsetpgrp(terminal, job);
  }
  if (write(ends.events, &job, sizeof job) != sizeof job) {
    _exit(1);
  }
  int status = 0;
  while (waitpid(job, &status, WUNTRACED) == job) {
    // As a shell does, the terminal is taken back before the stop is told.
    if (WIFSTOPPED(status)) {
      tcsetpgrp(terminal, getpgrp());
    }
    if (write(ends.events, &status, sizeof status) != sizeof status) {
      _exit(1);
    }
    if (!WIFSTOPPED(status)) {
      _exit(0);
    }
    char command = 0;
    if (read(ends.commands, &command, 1) != 1) {
      _exit(1);
    }
    if (command == resume_in_foreground) {
      tcsetpgrp(terminal, job);
      kill(-job, SIGCONT);
    }
  }
  _exit(1);
}

// One run of the program with a fresh pseudo-terminal as its console.
class ProgramInTerminal {
 public:
  explicit ProgramInTerminal(Handover handover = {}) {
    int events[2];
    int commands[2];
    // Holding the user's end of the terminal open lets us read its modes at any time.
    if (openpty(&screen_, &user_side_, nullptr, nullptr, nullptr) != 0 ||
        tcgetattr(user_side_, &modes_before_) != 0 || pipe(events) != 0 || pipe(commands) != 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
      return;
    }
    shell_ = fork();
    if (shell_ == 0) {
      close(screen_);
      close(events[0]);
      close(commands[1]);
      run_shell(program, handover, {user_side_, events[1], commands[0]});
    }
    close(events[1]);
    close(commands[0]);
    events_ = events[0];
    commands_ = commands[1];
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
    close(screen_);
    close(user_side_);
    close(events_);
    close(commands_);
  }

  pid_t pid() const { return job_; }
  const std::string& shown() const { return shown_; }

  void type(std::string_view keys) {
    ASSERT_EQ(write(screen_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Enters a whole dialogue at once and waits until the pause has taken the terminal.
  void reach_the_pause() {
    type("0 0 3 4\r");
    expect_shown("Press any key to continue . . . ");
    wait_until_single_key_mode();
  }

  // One key without Enter ends the pause: the status given, nothing echoed, the terminal as it was.
  void end_the_pause_with_one_key(int want_status = 0) {
    type("k");
    const int status = wait_for_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), want_status);
    read_available(100);
    EXPECT_EQ(shown_, "\r\n") << "the key was echoed or more was written";
    expect_modes_as_before();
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

  bool still_running() {
    pollfd event{events_, POLLIN, 0};
    return poll(&event, 1, 0) == 0;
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

  // The job's next change of state, as waitpid gives it: stopped, exited or ended by a signal.
  int wait_for_change() {
    pollfd event{events_, POLLIN, 0};
    int status = 0;
    const int wait_ms = static_cast<int>(std::chrono::milliseconds(patience).count());
    if (poll(&event, 1, wait_ms) != 1 || read(events_, &status, sizeof status) != sizeof status) {
      ADD_FAILURE() << "the program neither stopped nor ended";
      return -1;
    }
    ended_ = !WIFSTOPPED(status);
    return status;
  }

  int wait_for_end() {
    const int status = wait_for_change();
    EXPECT_TRUE(ended_) << "the program stopped instead of ending";
    return status;
  }

  // Tells the shell what to do with the stopped job.
  void command_shell(char command) { ASSERT_EQ(write(commands_, &command, 1), 1); }

  void expect_modes_as_before() {
    termios after{};
    ASSERT_EQ(tcgetattr(user_side_, &after), 0);
    EXPECT_TRUE(same_modes(after, modes_before_)) << "the terminal was not put back";
  }

  // Whatever the program left unread in the terminal's input.
  std::string input_left() {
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
    return left;
  }

 private:
  int screen_ = -1;
  int user_side_ = -1;
  int events_ = -1;
  int commands_ = -1;
  pid_t shell_ = -1;
  pid_t job_ = -1;
  bool ended_ = false;
  termios modes_before_{};
  std::string shown_;
};

TEST(Terminal, ShowsEachPromptBeforeWaitingAndPausesForOneKey) {
  // A parent may hand over its terminal non-blocking; the program still waits for each entry.
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking input" : "blocking input");
    ProgramInTerminal run({.non_blocking = non_blocking});
    run.expect_shown("Enter a coordinate set\r\nx: ");
    usleep(100'000);
    EXPECT_TRUE(run.still_running());
    run.type("0\r");
    run.expect_shown("y: ");
    run.type("0\r");
    run.expect_shown("Enter a coordinate set\r\nx: ");
    run.type("3 4\r");
    run.expect_shown("3 4\r\ny: The distance between the two points is: 5.00\r\n");
    run.expect_shown("Press any key to continue . . . ");
    run.wait_until_single_key_mode();
    usleep(100'000);
    EXPECT_TRUE(run.still_running());

    run.end_the_pause_with_one_key();
  }
}

TEST(Terminal, ConsumesOneKeyWholeAndLeavesWhatWasTypedAfterIt) {
  struct Case {
    const char* name;
    const char* first;               // the key's bytes that arrive at once
    const char* rest;                // those that arrive a little later, as over a slow link
    bool gives_a_byte_back = false;  // the byte after the key ends it, and goes back
  };
  const Case cases[] = {
      {"a letter", "k", ""},
      {"an arrow key", "\x1b[A", ""},
      {"an arrow key, split", "\x1b", "[A"},
      {"a function key, split", "\x1b[1", "5~"},
      {"an arrow key in application mode, split", "\x1bO", "A"},
      {"a two-byte character, split", "\xc3", "\xa9"},
      {"a three-byte character", "\xe2\x82\xac", ""},
      {"a byte of ISO 8859-1", "\xe9", "", true},
      {"a lead byte without its continuation", "\xc3", "", true},
      {"Alt with a two-byte character", "\x1b\xc3\xa9", ""},
      {"Alt with Escape", "\x1b\x1b", "", true},
      {"an F1 key of the Linux console", "\x1b[[A", ""},
      {"Shift-F1 from konsole", "\x1bO2P", ""},
      {"Shift-F1 from a VTE terminal, split", "\x1bO1;", "2P"},
      {"Alt with an arrow key from rxvt", "\x1b\x1b[A", ""},
      {"Alt with Page Up from rxvt, split", "\x1b\x1b", "[5~"},
      // Neither holds output, as they would with Enter.
      {"Ctrl-S", "\x13", ""},
      {"Ctrl-Q", "\x11", ""},
  };
  // qemu-user for s390x takes TIOCSTI's argument as a pointer to int, where the kernel reads a
  // char: a zero arrives in place of the byte given back.
  const char* const emulator = std::getenv("DISTANCE_TEST_UNDER_QEMU");
  const bool no_give_back =
      emulator != nullptr && std::string_view(emulator).find("s390x") != std::string_view::npos;
  std::string skipped;
  for (const auto& c : cases) {
    if (c.gives_a_byte_back && no_give_back) {
      skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
      continue;
    }
    SCOPED_TRACE(c.name);
    ProgramInTerminal run;
    run.reach_the_pause();
    run.type(c.first);
    usleep(30'000);
    run.type(std::string(c.rest) + "ls\r");
    const int status = run.wait_for_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    run.expect_modes_as_before();
    EXPECT_EQ(run.input_left(), "ls\n");
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << "qemu-user for s390x cannot give a byte back to the terminal: " << skipped;
  }
}

// The byte read past the key cannot go back where TIOCSTI is refused: only it is lost.
TEST(Terminal, WhereNoByteCanGoBackOnlyThatByteIsLost) {
  ProgramInTerminal run({.no_byte_given_back = true});
  run.reach_the_pause();
  run.type("\xc3");
  usleep(30'000);
  run.type("ls\r");
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  run.expect_modes_as_before();
  EXPECT_EQ(run.input_left(), "s\n");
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

TEST(Terminal, ASignalTheCallerIgnoredStaysIgnored) {
  ProgramInTerminal run({.ignored_signal = SIGUSR1});
  run.reach_the_pause();
  kill(run.pid(), SIGUSR1);
  usleep(100'000);
  EXPECT_TRUE(run.still_running());
  run.end_the_pause_with_one_key();
}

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
  run.expect_shown("Press any key to continue . . . ");
  run.wait_until_single_key_mode();
  run.end_the_pause_with_one_key(1);
}

TEST(Terminal, SuspendedPauseGivesTheTerminalBackAndTakesItAgainInTheForeground) {
  ProgramInTerminal run;
  run.reach_the_pause();

  run.type("\x1a");  // Ctrl-Z
  const int stopped = run.wait_for_change();
  ASSERT_TRUE(WIFSTOPPED(stopped));
  EXPECT_EQ(WSTOPSIG(stopped), SIGTSTP);
  run.expect_modes_as_before();

  run.command_shell(resume_in_foreground);
  run.wait_until_single_key_mode();
  run.end_the_pause_with_one_key();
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

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " [EMULATOR [ARGUMENT...]] PROGRAM\n";
    return 2;
  }
  program = argv + 1;
  return RUN_ALL_TESTS();
}
