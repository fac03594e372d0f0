#pragma once

// What /proc tells a test of a process: its state, the signals that wait for it and that it
// blocks, how often and where it sleeps, the processor time it has used, and its child.

#include <cstdint>
#include <string>

#include <sys/types.h>

namespace terminal {

struct ProcessStatus {
  char state = '?';
  std::uint64_t pending = 0;
  std::uint64_t blocked = 0;
  std::uint64_t sleeps = 0;  // how often it has gone to sleep of its own accord
};

inline bool holds(std::uint64_t signals, int signal_number) {
  return (signals & (std::uint64_t{1} << (signal_number - 1))) != 0;
}

ProcessStatus status_of(pid_t pid);

// The kernel's function that the process sleeps in, or "0" where the kernel does not tell.
std::string wait_channel(pid_t pid);

// Its user and system time together.
std::int64_t processor_time_us(pid_t pid);

// The process that it started, or -1 while it has none.
pid_t child_of(pid_t pid);

}  // namespace terminal
