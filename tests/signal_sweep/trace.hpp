#pragma once

// The system calls of the pause, as strace traced them in a run of the program under test:
// where a signal can be injected, and what the pause was doing there as a user would tell it.

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

enum class Phase : std::uint8_t {
  before,  // the pause's text is shown, but the terminal not yet taken
  wait,    // the terminal taken, up to the read of the key's last byte
  // The key's last byte read, but its signals not yet held off to put the terminal back: a stop
  // there cannot tell that the key has come.
  key_read,
  after,  // the pause puts the terminal back and the program ends
  exit,   // the program's last call, after which a signal can no longer be taken
};

struct Call {
  std::string name;
  int number = 0;  // the system call's number
  int nth = 0;     // how many calls of that name the run had made, this one included
  Phase phase = Phase::before;
  std::string line;  // as strace wrote it, for a failure's report
};

// The calls from the pause's text on, in a trace written by strace -n; or, where
// `after_signal` is not 0, those after that signal's delivery.
std::vector<Call> calls_of_the_pause(const std::string& trace_file, int after_signal = 0);

const char* phase_name(Phase phase);

// Whether the call sets the terminal's modes, as tcsetattr does.
bool sets_modes(const Call& call);

}  // namespace sweep
