/*
 * Reads a process's state afresh from text files under /proc on each call; nothing is cached. A
 * file that cannot be opened raises no error: the defaults stand, so a process already gone gives
 * state '?', an empty channel, a time of 0 or -1 for its child.
 */
#include "proc.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace terminal {

namespace {

std::ifstream proc_file(pid_t pid, const std::string& name) {
  return std::ifstream("/proc/" + std::to_string(pid) + "/" + name);
}

}  // namespace

ProcessStatus status_of(pid_t pid) {
  std::ifstream file = proc_file(pid, "status");
  ProcessStatus status;
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    std::uint64_t mask = 0;
    if (name == "State:") {
      fields >> status.state;
    } else if (name == "SigPnd:" || name == "ShdPnd:") {
      // The masks are hexadecimal without a prefix. A signal may wait for the one thread or for
      // the whole process, so both sets are merged.
      fields >> std::hex >> mask;
      status.pending |= mask;
    } else if (name == "SigBlk:") {
      fields >> std::hex >> status.blocked;
    } else if (name == "voluntary_ctxt_switches:") {
      fields >> status.sleeps;
    }
  }
  return status;
}

std::string wait_channel(pid_t pid) {
  std::ifstream file = proc_file(pid, "wchan");
  std::string function;
  file >> function;
  return function;
}

std::int64_t processor_time_us(pid_t pid) {
  std::ifstream file = proc_file(pid, "stat");
  std::string field;
  // Past the command's name, which may hold blanks, to the user and system times in ticks.
  std::getline(file, field, ')');
  for (int skipped = 0; skipped < 11; ++skipped) {
    file >> field;
  }
  long user_ticks = 0;
  long system_ticks = 0;
  file >> user_ticks >> system_ticks;
  // At 100 ticks a second, 3 ticks give 30,000 microseconds, so shorter spells may not show.
  return (user_ticks + system_ticks) * 1'000'000 / sysconf(_SC_CLK_TCK);
}

pid_t child_of(pid_t pid) {
  std::ifstream file = proc_file(pid, "task/" + std::to_string(pid) + "/children");
  pid_t child = -1;
  // An empty list ends the stream before a number is parsed, so -1 stays.
  file >> child;
  return child;
}

}  // namespace terminal
