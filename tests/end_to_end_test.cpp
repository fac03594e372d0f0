// Runs the built program on each row of one table and compares every byte it writes.
// The program's command comes from the command line, so the same table also runs it under a
// checker such as valgrind, and in the Windows build under the host's own command processor.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

std::string program_command;

constexpr std::string_view set_prompt = "Enter a coordinate set\n";
constexpr std::string_view result = "The distance between the two points is: ";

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

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

Outcome run_program(std::string_view input, std::string_view arguments) {
  const std::string stem = "end-to-end-" + std::to_string(getpid());
  const std::filesystem::path in = stem + ".in", out = stem + ".out", err = stem + ".err";
  std::ofstream(in, std::ios::binary) << input;
  std::string command = program_command;
  command.append(" ").append(arguments);
  command.append(" <").append(in.string()).append(" >").append(out.string());
  command.append(" 2>").append(err.string());
  const int raw_status = std::system(command.c_str());
#ifdef _WIN32
  const int status = raw_status;
#else
  const int status = WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : -1;
#endif
  Outcome outcome{read_file(out), read_file(err), status};
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return outcome;
}

// What the host's pause writes after the program's own bytes.
void expect_pause_output(std::string_view rest) {
#ifdef _WIN32
  // The host's command processor has words of its own; only its presence is ours to check.
  EXPECT_FALSE(rest.empty());
#else
  EXPECT_EQ(rest, "Press any key to continue . . . \n");
#endif
}

struct Case {
  const char* name;
  const char* input;
  const char* arguments;
  std::string want_out;  // the program's own bytes, before the pause
  std::string want_err;
  int want_status;
};

std::string error_line(std::string_view message) {
  return "error: " + std::string(message) + "\n";
}

TEST(EndToEnd, WritesEveryByteAndExitStatusAsExpected) {
  const std::string first_x = std::string(set_prompt) + "x: ";
  const std::string first_y = first_x + "y: ";
  const std::string second_x = first_y + std::string(set_prompt) + "x: ";
  const std::string second_y = second_x + "y: ";
  const Case cases[] = {
      {"sample run", "0\n0\n3\n4\n", "", full_run("5.00"), "", 0},
      {"arguments change nothing", "0\n0\n3\n4\n", "--help -x 7", full_run("5.00"), "", 0},
      {"both values of a set on one line", "3 4\n0 0\n", "", full_run("5.00"), "", 0},
      {"CR LF line ends", "0\r\n0\r\n3\r\n4\r\n", "", full_run("5.00"), "", 0},
      {"signs, blanks, tabs and leading zeros", "+007\t-3\n  +0 1", "", full_run("8.06"), "", 0},
      {"trailing text after the fourth number", "0 0 3 4 and more\n", "", full_run("5.00"), "", 0},
      {"identical points", "-5 5 -5 5\n", "", full_run("0.00"), "", 0},
      {"rounded in single precision", "0 0 86 51\n", "", full_run("99.99"), "", 0},
      // Exactly 576.125 in single precision, halfway between two results: glibc and the MinGW-w64
      // formatter that the Windows build links (not msvcrt's) both round the tie to even.
      {"halfway, rounded to even on Linux and Windows", "0 0 576 12\n", "", full_run("576.12"), "",
       0},
      {"largest in-range distance", "0 0 2147483647 2147483647\n", "", full_run("3037000448.00"),
       "", 0},
      {"farther apart than 32 bits hold", "-2147483648 0 2147483647 0\n", "",
       full_run("4294967296.00"), "", 0},
      {"the same, points swapped", "2147483647 0 -2147483648 0\n", "", full_run("4294967296.00"),
       "", 0},
      {"letters", "abc\n", "", first_x,
       error_line("x of the first coordinate set is not a whole number"), 1},
      {"digits then letters", "12abc\n", "", first_y,
       error_line("y of the first coordinate set is not a whole number"), 1},
      {"decimal point", "0 0 3.7 4\n", "", second_y,
       error_line("y of the second coordinate set is not a whole number"), 1},
      {"lone sign", "1 2 + 4\n", "", second_x,
       error_line("x of the second coordinate set is not a whole number"), 1},
      {"just above the range", "2147483648 0 0 0\n", "", first_x,
       error_line("x of the first coordinate set is out of range (-2147483648 to 2147483647)"), 1},
      {"far below the range", "0 0 0 -99999999999999999999\n", "", second_y,
       error_line("y of the second coordinate set is out of range (-2147483648 to 2147483647)"), 1},
      {"no input", "", "", first_x, error_line("input ended before x of the first coordinate set"),
       1},
      {"input ends after one value", "7\n", "", first_y,
       error_line("input ended before y of the first coordinate set"), 1},
      {"input ends after one set, blank lines left", "1 2\n\n  \n", "", second_x,
       error_line("input ended before x of the second coordinate set"), 1},
      {"input ends before the last value", "1 2 3", "", second_y,
       error_line("input ended before y of the second coordinate set"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run_program(c.input, c.arguments);
    const std::string want_out = platform_text(c.want_out);
    ASSERT_GE(outcome.out.size(), want_out.size()) << outcome.out;
    EXPECT_EQ(outcome.out.substr(0, want_out.size()), want_out);
    expect_pause_output(std::string_view(outcome.out).substr(want_out.size()));
    EXPECT_EQ(outcome.err, platform_text(c.want_err));
    EXPECT_EQ(outcome.status, c.want_status);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    program_command.append(i > 1 ? " " : "").append(argv[i]);
  }
  if (program_command.empty()) {
    std::fprintf(stderr, "usage: %s COMMAND [ARGUMENT...]: the command that starts the program\n",
                 argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
