// Runs the program built with tests/windows_host/failing_calls.cpp, each row with one of its C
// runtime's calls on standard input or output failing, and checks the message and the status:
// the Windows host's ways to tell a failure, which no stream under Wine makes happen.

#include "end_to_end/case.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// Set once from the command line, before any test runs.
std::string program_command;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

struct Row {
  const char* name;
  std::string failing_call;  // as DISTANCE_FAILING_CALL has it
  std::string want_out;      // the program's own bytes, before the pause
  std::string want_err;
  int want_status;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

std::string number(unsigned long value) {
  return std::to_string(value);
}

std::vector<Row> rows() {
  const std::string first_x = "Enter a coordinate set\nx: ";
  const std::string full_run =
      "Enter a coordinate set\nx: y: Enter a coordinate set\nx: y: "
      "The distance between the two points is: 5.00\n";
  const std::string unread = "error: x of the first coordinate set could not be read: ";
  const std::string lost = "error: the output could not be written: ";
  const std::string bad_descriptor = "Bad file descriptor\n";
  const auto words = [](unsigned long code) { return end_to_end::cause("", code) + "\n"; };
  return {
      {"read_fails_in_the_runtime", "read " + number(EBADF) + " 0", first_x,
       unread + bad_descriptor, 1},
      {"read_refused_by_the_system", "read " + number(EBADF) + " " + number(ERROR_ACCESS_DENIED),
       first_x, unread + words(ERROR_ACCESS_DENIED), 1},
      // As the runtime tells a write that the system took no byte of.
      {"write_fails_in_the_runtime", "write " + number(ENOSPC) + " 0", "",
       lost + "No space left on device\n", 2},
      // Told once, rather than tried again for ever.
      {"write_takes_nothing", "write nothing", "", lost + words(ERROR_DISK_FULL), 2},
      {"close_fails_in_the_runtime", "close " + number(EBADF) + " 0", full_run,
       lost + bad_descriptor, 2},
      // As a file on a share whose server has gone may fail only at its close.
      {"close_refused_by_the_system",
       "close " + number(EBADF) + " " + number(ERROR_NETNAME_DELETED), full_run,
       lost + words(ERROR_NETNAME_DELETED), 2},
  };
}

// The failing call, named in the environment that the program inherits, for one run.
class FailingCall {
 public:
  explicit FailingCall(const std::string& call) { _putenv_s(variable, call.c_str()); }
  FailingCall(const FailingCall&) = delete;
  FailingCall& operator=(const FailingCall&) = delete;
  ~FailingCall() { _putenv_s(variable, ""); }

 private:
  static constexpr const char* variable = "DISTANCE_FAILING_CALL";
};

class WindowsHost : public testing::TestWithParam<Row> {};

TEST_P(WindowsHost, TellsTheFailure) {
  const Row& row = GetParam();
  end_to_end::Case run{row.name, "0 0 3 4\n", "", row.want_out, row.want_err, row.want_status};
  end_to_end::Outcome outcome;
  {
    const FailingCall failing(row.failing_call);
    outcome = end_to_end::run_program(run, program_command);
  }
  const std::string want_out = end_to_end::platform_text(row.want_out);
  EXPECT_EQ(outcome.out.substr(0, want_out.size()), want_out);
  EXPECT_EQ(outcome.err, end_to_end::platform_text(row.want_err));
  EXPECT_EQ(outcome.status, row.want_status);
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowsHost, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    // As CMake lists the rows, to make each a test of its own; no program runs.
    end_to_end::end_listed_lines_with_lf();
  } else if (argc == 2) {
    program_command = argv[1];
  } else {
    std::cerr << "usage: " << argv[0] << " PROGRAM: the program built with its failing calls\n";
    return 2;
  }
  return RUN_ALL_TESTS();
}
