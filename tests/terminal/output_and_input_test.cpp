// What the program shows and when, wherever its output goes, and how it reads input that is a
// pipe, non-blocking, or that the system refuses to wait for.

#include "program_in_terminal.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace terminal {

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

// A bad value that ends what the pipe has given so far: the pause still waits for its character.
TEST(Terminal, APauseOnPipedInputAfterABadValueWaitsForItsCharacter) {
  ProgramInTerminal run({.piped_input = true});
  run.feed("abc");
  run.expect_shown("error: x of the first coordinate set is not a whole number: 'abc");
  run.expect_shown(pause_text);
  usleep(100'000);
  EXPECT_TRUE(run.still_running()) << "the pause did not wait for its character";
  run.feed("k");
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(run.shown_since(), "\r\n");
}

TEST(Terminal, OutputToAFileStillPausesForOneKeyAndKeepsWhatWasTypedAfterIt) {
  ProgramInTerminal run({.output = Output::file});
  run.type("0 0 3 4\r");
  run.wait_until_single_key_mode();
  EXPECT_EQ(run.shown_since(), "0 0 3 4\r\n") << "only the typed line's echo is on the screen";
  run.type("\xc3");
  usleep(30'000);
  run.type("\xa9ls\r");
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

// `distance > out.txt`: Escape alone still ends by patience, and a stop and `fg` write nothing
// into the file, where nobody saw the pause's text the first time either.
TEST(Terminal, OutputToAFileKeepsThePauseTextOnceAcrossAStop) {
  ProgramInTerminal run({.output = Output::file});
  run.type("0 0 3 4\r");
  run.wait_until_single_key_mode();
  run.type("\x1a");
  const int stopped = run.wait_for_change();
  ASSERT_TRUE(WIFSTOPPED(stopped));
  run.command_shell(resume_in_foreground);
  run.wait_until_single_key_mode();
  run.type("\x1b");
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  run.expect_modes_as_before();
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

// The pause puts the signal mask back as it found it: the key's line end, written to a pipe whose
// reader has gone, ends the program by SIGPIPE, as any write there does.
TEST(Terminal, OutputThatGoesDuringThePauseEndsTheRunBySigpipe) {
  ProgramInTerminal run({.output = Output::pipe});
  run.type("0 0 3 4\r");
  run.leave_the_output_after(pause_text);
  run.wait_until_single_key_mode();
  run.type("k");
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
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

// Ctrl-D after letters ends what was typed without a line end: the error comes at once, from what
// the terminal gave, without a wait for another line; that value ended there, so nothing went on.
// The error line begins a line of its own, where the cursor stands after what was typed.
TEST(Terminal, AnEndTypedAfterABadValueGivesTheErrorAtOnce) {
  struct Case {
    const char* typed;
    const char* shown_after_it;
  };
  const Case cases[] = {
      {"abc", "\r\nerror: x of the first coordinate set is not a whole number: 'abc'\r\n"},
      // There the cursor stands after the prompt that the program wrote beside it.
      {"5 abc",
       "y: "
       "error: y of the first coordinate set is not a whole number: 'abc'\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ProgramInTerminal run;
    run.expect_shown("x: ");
    run.type(c.typed + std::string("\x04"));
    run.expect_shown(c.typed + std::string(c.shown_after_it) + std::string(pause_text));
    run.wait_until_single_key_mode();
    run.end_the_pause_with_one_key(1);
  }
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
  run.expect_shown(pause_text);
  run.wait_until_single_key_mode();
  run.end_the_pause_with_one_key(1);
}

}  // namespace terminal
