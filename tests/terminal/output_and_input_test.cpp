// What the program shows and when, wherever its output goes, and how it reads input that is a
// pipe, non-blocking, or that the system refuses to wait for.

#include "program_in_terminal.hpp"
#include "rows.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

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
  // Nothing more was ready, so the value may go on.
  run.expect_screen(
      "Enter a coordinate set\r\nx: error: x of the first coordinate set is not a whole number: "
      "'abc'...\r\n" +
      std::string(pause_text));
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

// The whole screen, line for line, as the terminal shows what was typed and what the program
// wrote: a line break too many or one missing shows. Ctrl-D ends what was typed without a line
// end, so that the cursor stands after it, and the program's next line, a prompt or an error line,
// begins a line of its own there. An error comes at once, from what the terminal gave.
struct Step {
  std::string_view typed;
  std::string_view shown;
};

struct ScreenRow {
  const char* name;
  Handover handover;
  int status;
  std::array<Step, 3> steps;  // an empty one ends them; the pause's text follows the last
};

constexpr std::string_view first_prompt = "Enter a coordinate set\r\nx: ";

class Screen : public testing::TestWithParam<ScreenRow> {};

TEST_P(Screen, ShowsEachLineWhereItBelongs) {
  const ScreenRow& row = GetParam();
  ProgramInTerminal run(row.handover);
  if (row.handover.output == Output::terminal) {
    run.expect_screen(first_prompt);
  }
  for (const Step& step : row.steps) {
    if (step.typed.empty()) {
      break;
    }
    run.type(step.typed);
    run.expect_screen(step.shown);
  }
  if (row.handover.output == Output::terminal) {
    run.expect_screen(pause_text);
  }
  run.wait_until_single_key_mode();
  run.end_the_pause_with_one_key(row.status, row.handover.output == Output::file ? "" : "\r\n");
}

const ScreenRow screen_rows[] = {
    {"letters_and_enter",
     {},
     1,
     {{{"abc\r", "abc\r\nerror: x of the first coordinate set is not a whole number: 'abc'\r\n"}}}},
    {"an_end_at_an_empty_prompt",
     {},
     1,
     {{{"\x04", "error: input ended before x of the first coordinate set\r\n"}}}},
    // That value ended there, so nothing went on.
    {"letters_ended_by_ctrl_d",
     {},
     1,
     {{{"abc\x04",
        "abc\r\nerror: x of the first coordinate set is not a whole number: 'abc'\r\n"}}}},
    {"a_number_and_letters_ended_by_ctrl_d",
     {},
     1,
     {{{"5 abc\x04",
        "5 abc\r\ny: "
        "error: y of the first coordinate set is not a whole number: 'abc'\r\n"}}}},
    // A number at the end of what Ctrl-D sent may go on: the next Ctrl-D ends the input.
    {"a_number_then_the_end",
     {},
     1,
     {{{"12\x04", "12"},
       {"\x04",
        "\r\ny: "
        "error: input ended before y of the first coordinate set\r\n"}}}},
    // The cursor stands after the program's own prompt when the input ends.
    {"a_whole_dialogue_then_the_end",
     {},
     0,
     {{{"0 0 3 4\x04", "0 0 3 4\r\ny: Enter a coordinate set\r\nx: y: "},
       {"\x04", "The distance between the two points is: 5.00\r\n"}}}},
    {"the_last_number_then_the_end",
     {},
     0,
     {{{"0 0 3\r", "0 0 3\r\ny: Enter a coordinate set\r\nx: y: "},
       {"4\x04", "4"},
       {"\x04", "\r\nThe distance between the two points is: 5.00\r\n"}}}},
    // `distance > out.txt`: only the echo and the error line are on the screen.
    {"output_to_a_file_letters_ended_by_ctrl_d",
     {.output = Output::file},
     1,
     {{{"abc\x04",
        "abc\r\nerror: x of the first coordinate set is not a whole number: 'abc'\r\n"}}}},
    // The pause's text is the next line on the screen.
    {"errors_to_a_file_letters_ended_by_ctrl_d",
     {.errors_to_the_file = true},
     1,
     {{{"abc\x04", "abc\r\n"}}}},
    // Outside canonical mode a read gives what has come: the letter typed so far, which may go on.
    {"a_letter_typed_outside_canonical_mode",
     {.not_canonical = true},
     1,
     {{{"a",
        "a"
        "error: x of the first coordinate set is not a whole number: 'a'...\r\n"}}}},
};

INSTANTIATE_TEST_SUITE_P(Lines, Screen, testing::ValuesIn(screen_rows), RowName{});

// A typed line longer than one read of the input: its rest is still in the terminal, and the
// cursor stands below the echo. Text that Ctrl-D ended at that length leaves it beside the echo,
// so the error line begins one of its own.
TEST(Terminal, ALineLongerThanOneReadGivesItsErrorOnTheNextLine) {
  struct Case {
    std::size_t letters;
    const char* end;
  };
  for (const Case c : {Case{2047, "\r"}, Case{2048, "\r"}, Case{3000, "\r"}, Case{2048, "\x04"}}) {
    SCOPED_TRACE(std::to_string(c.letters) + (c.end[0] == '\r' ? " and Enter" : " and Ctrl-D"));
    ProgramInTerminal run;
    run.expect_screen(first_prompt);
    const std::string letters(c.letters, 'a');
    run.type(letters + c.end);
    run.expect_screen(letters +
                      "\r\nerror: x of the first coordinate set is not a whole number: '" +
                      std::string(20, 'a') + "'...\r\n" + std::string(pause_text));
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
