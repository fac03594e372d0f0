// Runs the built program in a real pseudo-terminal, as a user at a console would; the program,
// or an emulator and the program, are the test's command line.

#include "program_in_terminal.hpp"

#include <gtest/gtest.h>

#include <iostream>

namespace terminal {

char** program = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace terminal

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // CMake lists the cases without a program, to make each a test of its own.
  if (argc < 2 && !GTEST_FLAG_GET(list_tests)) {
    std::cerr << "usage: " << argv[0] << " [EMULATOR [ARGUMENT...]] PROGRAM\n";
    return 2;
  }
  terminal::program = argv + 1;
  return RUN_ALL_TESTS();
}
