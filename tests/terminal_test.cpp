// Runs the built program in a real pseudo-terminal, as a user at a console would.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace {

const char* program = nullptr;

// Only guards against a hang; no test here measures time.
constexpr auto patience = std::chrono::seconds(10);

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// One run of the program with a fresh pseudo-terminal as its console.
class ProgramInTerminal {
 public:
  ProgramInTerminal() {
    // Holding the user's end of the terminal open lets us read its modes at any time.
    if (openpty(&screen_, &user_side_, nullptr, nullptr, nullptr) != 0 ||
        tcgetattr(user_side_, &modes_before_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      close(screen_);
      login_tty(user_side_);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ProgramInTerminal(const ProgramInTerminal&) = delete;
  ProgramInTerminal& operator=(const ProgramInTerminal&) = delete;

  ~ProgramInTerminal() {
    if (child_ > 0 && !exited_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(screen_);
    close(user_side_);
  }

  pid_t pid() const { return child_; }
  const std::string& shown() const { return shown_; }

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
    int status = 0;
    return waitpid(child_, &status, WNOHANG) == 0;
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

  int wait_for_end() {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the program did not end";
        return -1;
      }
      usleep(10'000);
    }
    exited_ = true;
    return status;
  }

  void expect_modes_as_before() {
    termios after{};
    ASSERT_EQ(tcgetattr(user_side_, &after), 0);
    EXPECT_TRUE(same_modes(after, modes_before_)) << "the terminal was not put back";
  }

 private:
  int screen_ = -1;
  int user_side_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
  termios modes_before_{};
  std::string shown_;
};

TEST(Terminal, ShowsEachPromptBeforeWaitingAndPausesForOneKey) {
  ProgramInTerminal run;
  run.expect_shown("Enter a coordinate set\r\nx: ");
  EXPECT_TRUE(run.still_running());
  run.type("0\r");
  run.expect_shown("y: ");
  run.type("0\r");
  run.expect_shown("Enter a coordinate set\r\nx: ");
  run.type("3 4\r");
  run.expect_shown("3 4\r\ny: The distance between the two points is: 5.00\r\n");
  run.expect_shown("Press any key to continue . . . ");
  run.wait_until_single_key_mode();
  EXPECT_TRUE(run.still_running());

  run.type("k");  // no Enter
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  run.read_available(100);
  EXPECT_EQ(run.shown(), "\r\n") << "the key was echoed or more was written";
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramInTerminal run;
    run.type("0 0 3 4\r");
    run.expect_shown("Press any key to continue . . . ");
    run.wait_until_single_key_mode();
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

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
    return 2;
  }
  program = argv[1];
  return RUN_ALL_TESTS();
}
