// Signals at the pause, and job control: a stop gives the terminal back, a continue in the
// foreground takes it again, and the terminal is put back however the program ends; under the
// stand-in shell, under real ones, and with no shell above it.

#include "proc.hpp"
#include "program_in_terminal.hpp"
#include "real_shell.hpp"
#include "rows.hpp"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace terminal {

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
    // No job control there: its modes are the program's to set.
    {"a_terminal_that_it_does_not_control", {.controls_no_terminal = true}, {}},
};

INSTANTIATE_TEST_SUITE_P(Signals, PauseUnchanged, testing::ValuesIn(unchanged_rows), RowName{});

// Ctrl-Z gives the terminal back; resumed in the background, the pause touches nothing and
// shows nothing, and its read stops it; in the foreground it takes single-key mode again,
// shows its text again and goes on waiting for its key.
TEST(Terminal, SuspendedPauseGivesTheTerminalBackAndTakesItAgainInTheForeground) {
  struct Case {
    const char* name;
    Handover handover;
  };
  const Case cases[] = {
      {"blocking input", {}},
      {"non-blocking input", {.non_blocking = true}},
      // The program is continued all the same, so the pause must see the continue.
      {"a continue that the caller left blocked", {.blocked_signal = SIGCONT}},
      // There a read from the background fails rather than stop the program: the pause stops
      // all the same.
      {"tty input that the caller left ignored", {.ignored_signal = SIGTTIN}},
      {"tty input that the caller left blocked", {.blocked_signal = SIGTTIN}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool non_blocking = c.handover.non_blocking;
    ProgramInTerminal run(c.handover);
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
    // A continue from elsewhere after that shows nothing again.
    kill(run.pid(), SIGCONT);
    run.wait_until_signal_taken(SIGCONT);
    usleep(100'000);
    EXPECT_TRUE(run.still_running()) << "the pause ended without a key";
    run.end_the_pause_with_one_key();
  }
}

// Its job orphaned, the program is not stopped by Ctrl-Z, and no continue follows: the pause
// takes single-key mode again at once and goes on waiting for its key.
TEST(Terminal, ASuspendOfAProgramThatLeadsItsSessionKeepsThePause) {
  ProgramInTerminal run({.leads_its_session = true});
  run.reach_the_pause();
  const std::uint64_t sleeps = status_of(run.pid()).sleeps;
  run.type("\x1a");
  run.wait_until_asleep_again(sleeps);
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

// Job control under real shells, typed at them: z is Ctrl-Z, b is `bg` and f is `fg`.
enum class Shell : std::uint8_t { bash, dash };

struct ShellRow {
  const char* name;
  Shell shell;
  const char* first;        // a line that the shell runs before it starts the program, or none
  const char* redirection;  // of the program's output, or none
  std::string_view job_control;
};

class RealShell : public testing::TestWithParam<ShellRow> {};

TEST_P(RealShell, KeepsThePauseAcrossJobControl) {
  const ShellRow& row = GetParam();
  const char* const name = row.shell == Shell::bash ? "bash" : "dash";
  if (!found_on_path(name)) {
    GTEST_SKIP() << name << " is not installed";
  }
  ShellInTerminal shell(row.shell == Shell::bash
                            ? std::vector{name, "--norc", "--noprofile", "--noediting", "-i"}
                            : std::vector{name, "-i"});
  if (row.first != nullptr) {
    shell.run(row.first);
  }
  shell.reach_the_pause(row.redirection != nullptr ? row.redirection : "");
  for (const char step : row.job_control) {
    if (step == 'z') {
      shell.suspend();
    } else if (step == 'b') {
      shell.resume_in_the_background();
    } else {
      shell.bring_to_the_foreground();
    }
  }
  shell.end_the_pause_with_one_key();
}

const ShellRow shell_rows[] = {
    {"bash_stop_background_foreground", Shell::bash, nullptr, nullptr, "zbf"},
    {"dash_stop_foreground_stop_foreground", Shell::dash, nullptr, nullptr, "zfzf"},
    // A continue continues the program whatever its disposition.
    {"bash_continue_left_ignored", Shell::bash, "trap '' CONT", nullptr, "zf"},
    // No read can stop the program in the background, so the pause stops itself: bash's fg
    // continues only a job that is stopped.
    {"bash_tty_input_left_ignored", Shell::bash, "trap '' TTIN", nullptr, "zbf"},
    // Nothing is shown then: only the shell's modes tell that the pause left them alone.
    {"dash_output_redirected_stop_background_foreground", Shell::dash, nullptr, "> /dev/null",
     "zbf"},
};

INSTANTIATE_TEST_SUITE_P(Shells, RealShell, testing::ValuesIn(shell_rows), RowName{});

}  // namespace terminal
