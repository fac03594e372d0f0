// Runs the built program on each row of one table and compares every byte it writes; each row is
// a test of its own, named by the row. The program's command comes from the command line, so the
// same table also runs it under a checker such as valgrind, and in the Windows build under the
// host's own command processor. Each system's runner sets the streams up, in end_to_end/.

#include "end_to_end/case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace end_to_end {

// What gtest shows of a row, in its list and where it fails: its name, not its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

namespace {

// Set once from the command line, before any test runs.
std::string program_command;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

constexpr std::string_view set_prompt = "Enter a coordinate set\n";

// The whole dialogue: both sets, then the result line.
std::string full_run(std::string_view distance) {
  std::string text;
  text.append(set_prompt).append("x: y: ").append(set_prompt).append("x: y: ");
  text.append("The distance between the two points is: ").append(distance).append("\n");
  return text;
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

std::string error_line(std::string_view message) {
  return "error: " + std::string(message) + "\n";
}

// The lines of a text, each with its end: what the program writes in one write each.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

constexpr int status_output_lost = 2;

std::string repeated(std::string_view text, std::size_t times) {
  std::string repeats;
  for (std::size_t i = 0; i < times; ++i) {
    repeats.append(text);
  }
  return repeats;
}

std::vector<Case> rows() {
  const std::string first_x = std::string(set_prompt) + "x: ";
  const std::string first_y = first_x + "y: ";
  const std::string second_x = first_y + std::string(set_prompt) + "x: ";
  const std::string second_y = second_x + "y: ";
  const std::string output_lost = "error: the output could not be written: ";
  const std::string broken_pipe = cause("Broken pipe", windows_pipe_being_closed) + "\n";
  // Blanks up to the last bytes of a read of the input; the value begins there and goes on in
  // the next read.
  const std::string across_a_read_boundary = std::string(2044, ' ') + "abcdefgh\n";
  const std::string after_control_z = error_line(
      control_z_ends_input() ? "input ended before y of the second coordinate set"
                             : "y of the second coordinate set is not a whole number: '\\x1a'");
  return {
      {"sample_run", "0\n0\n3\n4\n", "", full_run("5.00"), "", 0},
      {"arguments_change_nothing", "0\n0\n3\n4\n", "--help -x 7", full_run("5.00"), "", 0},
      {"both_values_of_a_set_on_one_line", "3 4\n0 0\n", "", full_run("5.00"), "", 0},
      {"crlf_line_ends", "0\r\n0\r\n3\r\n4\r\n", "", full_run("5.00"), "", 0},
      {"utf8_byte_order_mark",
       "\xef\xbb\xbf"
       "0 0\r\n3 4\r\n",
       "", full_run("5.00"), "", 0},
      {"utf16_little_endian", utf16(u"0 0\r\n3 4\r\n", false), "", full_run("5.00"), "", 0},
      {"utf16_big_endian", utf16(u"0 0\r\n3 4\r\n", true), "", full_run("5.00"), "", 0},
      {"signs_blanks_tabs_and_leading_zeros", "+007\t-3\n  +0 1", "", full_run("8.06"), "", 0},
      {"trailing_text_after_the_fourth_number", "0 0 3 4 and more\n", "", full_run("5.00"), "", 0},
      {"identical_points", "-5 5 -5 5\n", "", full_run("0.00"), "", 0},
      {"rounded_in_single_precision", "0 0 86 51\n", "", full_run("99.99"), "", 0},
      // Exactly 576.125 in single precision, halfway between two results: glibc and the MinGW-w64
      // formatter that the Windows build links (not msvcrt's) both round the tie to even.
      {"halfway_rounded_to_even_on_linux_and_windows", "0 0 576 12\n", "", full_run("576.12"), "",
       0},
      {"beyond_2_to_the_24_a_whole_number_in_single_precision", "0 0 2147483647 0\n", "",
       full_run("2147483648.00"), "", 0},
      {"largest_in_range_distance", "0 0 2147483647 2147483647\n", "", full_run("3037000448.00"),
       "", 0},
      {"farther_apart_than_32_bits_hold", "-2147483648 0 2147483647 0\n", "",
       full_run("4294967296.00"), "", 0},
      {"the_same_points_swapped", "2147483647 0 -2147483648 0\n", "", full_run("4294967296.00"), "",
       0},
      // Near a midpoint of single precision, where a sum kept in 80 bits rounds the other way.
      {"near_a_midpoint_of_single_precision", "0 0 1202304403 2081154025\n", "",
       full_run("2403484672.00"), "", 0},
      {"near_another_midpoint", "0 0 306080253 715839616\n", "", full_run("778531584.00"), "", 0},
      {"near_a_midpoint_from_negative_coordinates", "-1000000000 -1000000000 294436765 370404791\n",
       "", full_run("1885093120.00"), "", 0},
      // Then the program pauses by itself, with the text the host's pause would write.
      {"no_command_processor", "0 0 3 4\nk", "", full_run("5.00"), "", 0, Input::file, Output::file,
       Host::no_command_processor},
      // Where standard error keeps each write apart, each error line is one write.
      {"letters", "abc\n", "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abc'"), 1, Input::file,
       Output::file, Host::as_installed, ErrorOutput::keeps_write_boundaries},
      {"digits_then_letters", "12abc\n", "", first_y,
       error_line("y of the first coordinate set is not a whole number: 'abc'"), 1},
      {"utf16_with_letters", utf16(u"0 0\r\nx 4\r\n", false), "", second_x,
       error_line("x of the second coordinate set is not a whole number: 'x'"), 1},
      // A first read whose every character takes three bytes in UTF-8, more than two UTF-16 do.
      {"utf16_first_read_of_three_byte_characters",
       utf16(u"abc " + std::u16string(700, u'\u4e00'), false), "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abc'"), 1},
      {"standard_error_a_non_blocking_pipe_with_little_room", "abc\n", "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abc'"), 1, Input::file,
       Output::file, Host::as_installed, ErrorOutput::pipe_with_little_room},
      // The mark decides how the rest is read, though a pipe gives it in two reads: after it, the
      // 1A byte of U+011A is no Ctrl-Z.
      {"utf16_mark_split_across_two_reads", utf16(u"0 0\r\n3 \u011a\r\n", false), "", second_y,
       error_line("y of the second coordinate set is not a whole number: '\\xc4\\x9a'"), 1,
       Input::first_byte_alone},
      // And big-endian, whose FE half comes alone.
      {"utf16_big_endian_mark_split_across_two_reads", utf16(u"0 0\r\n3 \u1a00 4\r\n", true), "",
       second_y,
       error_line("y of the second coordinate set is not a whole number: '\\xe1\\xa8\\x80'"), 1,
       Input::first_byte_alone},
      // FE then a byte that is not FF begins no mark: text, then, which Ctrl-Z ends on Windows.
      {"fe_alone_then_no_mark_then_ctrl_z",
       "\xfe"
       "A\x1a"
       "5 6 7 8\n",
       "", first_x,
       error_line(std::string("x of the first coordinate set is not a whole number: ") +
                  (control_z_ends_input() ? "'\\xfeA'" : "'\\xfeA\\x1a5'")),
       1, Input::first_byte_alone},
      // Big-endian, U+1A00 begins with the byte of Ctrl-Z, which text mode would end the input at.
      {"utf16_big_endian_u1a00_is_no_ctrl_z", utf16(u"0 0\r\n3 \u1a00 4\r\n", true), "", second_y,
       error_line("y of the second coordinate set is not a whole number: '\\xe1\\xa8\\x80'"), 1},
      {"ctrl_z", "0 0\r\n3\x1a 4\r\n", "", second_y, after_control_z, 1},
      // Read as the same text in ASCII is.
      {"utf16_u001a", utf16(u"0 0\r\n3\x1a 4\r\n", false), "", second_y, after_control_z, 1},
      // As `printf abc |` gives it: the writer has gone, so the quote is whole.
      {"letters_through_a_pipe", "abc", "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abc'"), 1, Input::pipe},
      // A writer that stays is not waited for; the program's own pause then waits for its key.
      {"letters_through_a_pipe_left_open", "abc", "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abc'..."), 1,
       Input::pipe_left_open, Output::file, Host::no_command_processor},
      // Nor is one that has written the value's last byte and is about to close.
      {"letters_through_a_pipe_closed_soon_after", "abc", "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abc'"), 1,
       Input::pipe_closed_soon_after},
      // Where the value is a character begun, its bytes are shown all the same.
      {"a_character_begun_through_a_pipe_left_open", "\xc3", "", first_x,
       error_line("x of the first coordinate set is not a whole number: '\\xc3'..."), 1,
       Input::pipe_left_open, Output::file, Host::no_command_processor},
      // Cut at its twentieth character, the value is read no further.
      {"more_than_twenty_characters_through_a_pipe_left_open", "abcdefghijklmnopqrstuvwxyz", "",
       first_x,
       error_line("x of the first coordinate set is not a whole number: 'abcdefghijklmnopqrst'..."),
       1, Input::pipe_left_open_key_in_hand, Output::file, Host::no_command_processor},
      // Where U+001A ends the text, nothing after it is read or waited for.
      {"utf16_u001a_then_a_pipe_left_open", utf16(u"abc\x1a", false), "", first_x,
       error_line(std::string("x of the first coordinate set is not a whole number: ") +
                  (control_z_ends_input() ? "'abc'" : "'abc\\x1a'...")),
       1, Input::pipe_left_open},
      // Also where it comes alone, after the rest was read.
      {"utf16_u001a_alone_after_a_set_then_a_pipe_left_open", utf16(u"3 4\r\n\x1a", false), "",
       second_x,
       error_line(control_z_ends_input()
                      ? "input ended before x of the second coordinate set"
                      : "x of the second coordinate set is not a whole number: '\\x1a'..."),
       1, Input::pipe_left_open_last_two_bytes_late},
      {"bad_value_across_a_read_boundary", across_a_read_boundary, "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abcdefgh'"), 1},
      {"bad_value_across_a_read_boundary_output_a_pipe", across_a_read_boundary, "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abcdefgh'"), 1,
       Input::file, Output::pipe},
      // Not a mark: on Windows, text then, which Ctrl-Z ends.
      {"bytes_like_a_utf16_mark_then_ctrl_z",
       "\xff\xfd\x1a"
       "ab\n",
       "", first_x,
       error_line(std::string("x of the first coordinate set is not a whole number: ") +
                  (control_z_ends_input() ? "'\\xff\\xfd'" : "'\\xff\\xfd\\x1aab'")),
       1},
      {"the_first_byte_of_a_utf16_mark_alone", "\xff", "", first_x,
       error_line("x of the first coordinate set is not a whole number: '\\xff'"), 1},
      {"decimal_point", "0 0 3.7 4\n", "", second_y,
       error_line("y of the second coordinate set is not a whole number: '.7'"), 1},
      // A typo in x is found at y, so the line shows what y was given.
      {"decimal_point_typed_for_x", "1.5 2\n", "", first_y,
       error_line("y of the first coordinate set is not a whole number: '.5'"), 1},
      {"lone_sign", "1 2 + 4\n", "", second_x,
       error_line("x of the second coordinate set is not a whole number: '+'"), 1},
      {"just_above_the_range", "2147483648 0 0 0\n", "", first_x,
       error_line("x of the first coordinate set is out of range (-2147483648 to 2147483647): "
                  "'2147483648'"),
       1, Input::file, Output::file, Host::as_installed, ErrorOutput::keeps_write_boundaries},
      // Twenty characters at most, each whole, whatever its bytes.
      {"value_quoted_to_its_twentieth_character", "Entfernungsmesser-f\xc3\xbcr-K\xc3\xb6ln\n", "",
       first_x,
       error_line("x of the first coordinate set is not a whole number: "
                  "'Entfernungsmesser-f\\xc3\\xbc'..."),
       1},
      // Twenty characters of four bytes each: the widest that a quote can be.
      {"widest_quote", repeated("\xf0\x9f\x98\x80", 20) + "\n", "", first_x,
       error_line("x of the first coordinate set is not a whole number: '" +
                  repeated("\\xf0\\x9f\\x98\\x80", 20) + "'"),
       1},
      // Each start of a character cut off shows as bytes of its own, twenty at most.
      {"fifty_cut_off_starts_of_a_three_byte_character", repeated("\xe2\x82", 50) + "\n", "",
       first_x,
       error_line("x of the first coordinate set is not a whole number: '" +
                  repeated("\\xe2\\x82", 10) + "'..."),
       1},
      // A byte of ISO 8859-1 that begins a character in UTF-8, at the end of the value.
      {"latin1_byte_at_the_end_of_a_line", "caf\xe9\n", "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'caf\\xe9'"), 1},
      {"far_below_the_range", "0 0 0 -99999999999999999999\n", "", second_y,
       error_line("y of the second coordinate set is out of range (-2147483648 to 2147483647): "
                  "'-9999999999999999999'..."),
       1},
      {"no_input", "", "", first_x, error_line("input ended before x of the first coordinate set"),
       1, Input::file, Output::file, Host::as_installed, ErrorOutput::keeps_write_boundaries},
      {"input_ends_after_one_value", "7\n", "", first_y,
       error_line("input ended before y of the first coordinate set"), 1},
      {"input_ends_after_one_set_blank_lines_left", "1 2\n\n  \n", "", second_x,
       error_line("input ended before x of the second coordinate set"), 1},
      {"input_ends_before_the_last_value", "1 2 3", "", second_y,
       error_line("input ended before y of the second coordinate set"), 1},
      {"input_is_a_directory", "", "", first_x,
       error_line("x of the first coordinate set could not be read: Is a directory"), 1,
       Input::directory, Output::file, Host::as_installed, ErrorOutput::keeps_write_boundaries},
      // A read that fails cuts the value short, whatever was read of it.
      {"read_fails_inside_the_last_number", "0 0 3 1", "", second_y,
       error_line("y of the second coordinate set could not be read: Connection reset by peer"), 1,
       Input::read_fails_after_the_input},
      {"read_fails_inside_an_earlier_number", "0 0 1", "", second_x,
       error_line("x of the second coordinate set could not be read: Connection reset by peer"), 1,
       Input::read_fails_after_the_input},
      {"input_open_for_writing_only", "0 0 3 4\n", "", first_x,
       error_line("x of the first coordinate set could not be read: Bad file descriptor"), 1,
       Input::write_only},
      {"input_closed", "", "", first_x,
       error_line("x of the first coordinate set could not be read: Bad file descriptor"), 1,
       Input::closed},
      {"output_on_a_full_device", "0 0 3 4\n", "", "",
       output_lost + cause("No space left on device", windows_disk_full) + "\n", status_output_lost,
       Input::file, Output::full_device},
      // Nothing can have been asked, so the program does not wait for the input.
      {"output_on_a_full_device_input_never_arrives", "", "", "",
       output_lost + "No space left on device\n", status_output_lost, Input::never_arrives,
       Output::full_device},
      {"output_closed", "0 0 3 4\n", "", "", output_lost + "Bad file descriptor\n",
       status_output_lost, Input::file, Output::closed},
      {"output_reader_gone_sigpipe_ignored", "0 0 3 4\n", "", "", output_lost + broken_pipe,
       status_output_lost, Input::never_arrives, Output::reader_gone_sigpipe_ignored},
      // Output that fails after the prompts went out: at the result line, and at the pause's
      // text after a bad value, where the lost output decides the status.
      {"result_line_lost", "0 0 3\n4\n", "", second_y, output_lost + broken_pipe,
       status_output_lost, Input::file, Output::reader_leaves_before_last_line, Host::as_installed,
       ErrorOutput::keeps_write_boundaries},
      {"pause_text_lost_after_a_bad_value", "0\nabc\n", "", first_y,
       error_line("y of the first coordinate set is not a whole number: 'abc'") + output_lost +
           broken_pipe,
       status_output_lost, Input::file, Output::reader_leaves_before_last_line,
       Host::no_command_processor, ErrorOutput::keeps_write_boundaries},
      posix_only({"output_reader_gone_ended_by_sigpipe", "0 0 3 4\n", "", "", "",
                  status_ended_by(Signal::broken_pipe), Input::never_arrives, Output::reader_gone}),
      posix_only({"output_beyond_the_file_size_limit_ended_by_sigxfsz", "0 0 3 4\n", "", "", "",
                  status_ended_by(Signal::file_too_large), Input::never_arrives,
                  Output::beyond_size_limit}),
      // Lost where only the close tells it, also after a bad value, where it decides the status.
      {"output_lost_at_the_close", "0 0 3 4\n", "", full_run("5.00"),
       output_lost + "Input/output error\n", status_output_lost, Input::file, Output::close_fails},
      {"output_lost_at_the_close_after_a_bad_value", "abc\n", "", first_x,
       error_line("x of the first coordinate set is not a whole number: 'abc'") + output_lost +
           "Input/output error\n",
       status_output_lost, Input::file, Output::close_fails},
      // Told once, rather than tried again for ever.
      posix_only({"output_takes_nothing_and_tells_no_error", "0 0 3 4\n", "", "",
                  output_lost + "Input/output error\n", status_output_lost, Input::never_arrives,
                  Output::takes_nothing}),
  };
}

std::vector<Case> rows_for_this_system() {
  std::vector<Case> written;
  for (auto& row : rows()) {
    if (written_for_this_system(row.systems)) {
      written.push_back(std::move(row));
    }
  }
  return written;
}

// The line of this file that begins the row, which a failure names beside what differs, so that a
// stale expectation is found at once; none where the sources are not on this machine.
std::optional<int> row_line(std::string_view name) {
  std::ifstream source(__FILE__);
  const std::string start = "{\"" + std::string(name) + "\",";
  std::string line;
  for (int number = 1; std::getline(source, line); ++number) {
    if (line.find(start) != std::string::npos) {
      return number;
    }
  }
  return std::nullopt;
}

class EndToEnd : public testing::TestWithParam<Case> {};

TEST_P(EndToEnd, WritesEveryByte) {
  const Case& c = GetParam();
  if (const auto why = cannot_run(c)) {
    GTEST_SKIP() << *why;
  }
  std::optional<testing::ScopedTrace> row;
  if (const auto line = row_line(c.name)) {
    row.emplace(__FILE__, *line, c.name);
  }
  const Outcome outcome = run_program(c, program_command);
  const std::string want_out = platform_text(c.want_out);
  if (c.output_kind == Output::file || c.output_kind == Output::pipe ||
      c.output_kind == Output::close_fails) {
    if (outcome.out.size() < want_out.size()) {
      ADD_FAILURE() << "too little output: " << outcome.out;
    } else {
      EXPECT_EQ(outcome.out.substr(0, want_out.size()), want_out);
      expect_pause_output(std::string_view(outcome.out).substr(want_out.size()), c.host);
    }
  } else if (c.output_kind == Output::reader_leaves_before_last_line) {
    EXPECT_EQ(outcome.out, want_out);
  }
  EXPECT_EQ(outcome.err, platform_text(c.want_err));
  if (c.error_kind == ErrorOutput::keeps_write_boundaries) {
    EXPECT_EQ(outcome.error_writes, lines_of(platform_text(c.want_err)));
  }
  EXPECT_EQ(outcome.status, c.want_status);
}

INSTANTIATE_TEST_SUITE_P(Rows, EndToEnd, testing::ValuesIn(rows_for_this_system()),
                         [](const testing::TestParamInfo<Case>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace

}  // namespace end_to_end

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    end_to_end::program_command.append(i > 1 ? " " : "").append(argv[i]);
  }
  if (GTEST_FLAG_GET(list_tests)) {
    // As CMake lists the rows, to make each a test of its own; no program runs.
    end_to_end::end_listed_lines_with_lf();
  } else if (end_to_end::program_command.empty()) {
    std::cerr << "usage: " << argv[0]
              << " COMMAND [ARGUMENT...]: the command that starts the program\n";
    return 2;
  }
  return RUN_ALL_TESTS();
}
