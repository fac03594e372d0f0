// Sweeps signals over the system calls of the built program's pause, under strace; strace and
// the program are the command line.

#include "sweep.hpp"

#include <gtest/gtest.h>

#include <iostream>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // CMake lists the cases without the tools, to make each a test of its own.
  if (argc != 3 && !GTEST_FLAG_GET(list_tests)) {
    std::cerr << "usage: " << argv[0] << " STRACE PROGRAM\n";
    return 2;
  }
  if (argc == 3) {
    sweep::tools = {argv[1], argv[2]};
  }
  return RUN_ALL_TESTS();
}
