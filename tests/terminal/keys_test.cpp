// The keys of the pause: each is taken whole, what is typed after it is left for the next
// reader, and a key that ends by patience alone, or is cut by a stop, still ends the pause.

#include "program_in_terminal.hpp"
#include "rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace terminal {

struct KeyRow {
  const char* name;
  const char* first;  // the key's bytes that arrive at once
  const char* rest;   // those that arrive a little later, as over a slow link
  // Whether the key is cut short: the pause learns that it has ended only from the byte after it,
  // which it consumes with the key.
  bool cut_short = false;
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
    {"Shift_Home_from_rxvt", "\x1b[7$", ""},
    // Neither holds output, as they would with Enter.
    {"Ctrl_S", "\x13", ""},
    {"Ctrl_Q", "\x11", ""},
};

class KeyPress : public testing::TestWithParam<KeyRow> {};

// What is typed after the key is left in order; after a key cut short, but for its first byte.
TEST_P(KeyPress, IsConsumedWholeAndWhatFollowsIsLeft) {
  const KeyRow& row = GetParam();
  ProgramInTerminal run;
  run.reach_the_pause();
  run.type(row.first);
  usleep(30'000);
  run.type(std::string(row.rest) + "ls\r");
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  run.expect_modes_as_before();
  EXPECT_EQ(run.input_left(), row.cut_short ? "s\n" : "ls\n");
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPress, testing::ValuesIn(key_rows), RowName{});

// A paste right after a key cut short, in two bursts some milliseconds apart, as a link that
// splits it brings it: the pause consumes the paste's first byte with the key, and the rest
// reaches the next reader as it was, on every run, wherever the gap falls.
struct BurstRow {
  const char* name;
  int gap_ms;
};

class PasteInTwoBursts : public testing::TestWithParam<BurstRow> {};

TEST_P(PasteInTwoBursts, LosesOnlyTheByteAfterAKeyCutShort) {
  constexpr int runs = 10;
  std::string first_burst;
  while (first_burst.size() < 900) {
    first_burst += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  }
  const std::string second_burst = "\n" + std::string(900, 'z') + "\n";
  const std::string paste = first_burst + second_burst;
  for (int attempt = 1; attempt <= runs; ++attempt) {
    SCOPED_TRACE("run " + std::to_string(attempt));
    ProgramInTerminal run;
    run.reach_the_pause();
    // é in ISO 8859-1 is a UTF-8 lead byte, so the pause reads the paste's first byte too.
    run.type("\xe9" + first_burst);
    usleep(static_cast<useconds_t>(GetParam().gap_ms) * 1'000);
    run.type(second_burst);
    const int status = run.wait_for_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    run.expect_modes_as_before();
    const std::string left = run.input_left();
    const std::string want = paste.substr(1);
    const auto differ = std::mismatch(left.begin(), left.end(), want.begin(), want.end());
    ASSERT_TRUE(left == want) << "the next reader got " << left.size()
                              << " bytes, where the paste less its first byte is " << want.size()
                              << "; they part at byte " << differ.first - left.begin();
  }
}

const BurstRow burst_rows[] = {
    {"at_once", 0},      {"1_ms_apart", 1},   {"2_ms_apart", 2},
    {"5_ms_apart", 5},   {"9_ms_apart", 9},   {"10_ms_apart", 10},
    {"11_ms_apart", 11}, {"15_ms_apart", 15}, {"20_ms_apart", 20},
};

INSTANTIATE_TEST_SUITE_P(Keys, PasteInTwoBursts, testing::ValuesIn(burst_rows), RowName{});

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

}  // namespace terminal
