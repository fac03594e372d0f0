/*
 * Turns a strace log into the pause's calls in two passes. The first counts and collects calls and
 * marks where a signal arrived; the second gives each call its phase, which must wait until the
 * last key byte is known. Calls made before the signal are dropped last, because the phases of
 * later calls depend on them.
 */
#include "trace.hpp"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>

namespace sweep {

namespace {

// `[ 16] ioctl(0, TCGETS, ...) = 0`, as strace -n writes a call.
const std::regex& call_line() {
  static const std::regex line(R"(^\[\s*(\d+)\]\s+([a-z_0-9]+)\()");
  return line;
}

bool sets_modes(const std::string& line) {
  // TCSETS also matches TCSETSW and TCSETSF; strace may print it after another name for the same
  // request number.
  return line.find("ioctl(0, TCSETS") != std::string::npos ||
         line.find(" or TCSETS") != std::string::npos;
}

bool reads_a_key_byte(const std::string& line) {
  return line.find("read(0, \"") != std::string::npos && line.ends_with("= 1");
}

bool holds_signals_off(const std::string& line) {
  return line.find("rt_sigprocmask(SIG_BLOCK") != std::string::npos;
}

bool delivers(const std::string& line, int signal_number) {
  // The closing " {" makes the whole signal name match, not just its beginning.
  const std::string mark = std::string("] --- SIG") + sigabbrev_np(signal_number) + " {";
  return line.find(mark) != std::string::npos;
}

}  // namespace

std::vector<Call> calls_of_the_pause(const std::string& trace_file, int after_signal) {
  std::ifstream trace(trace_file);
  std::map<std::string, int> made;
  std::vector<Call> calls;
  bool in_the_pause = false;
  std::size_t first_after_signal = 0;
  bool delivered = false;
  for (std::string line; std::getline(trace, line);) {
    std::smatch found;
    if (!std::regex_search(line, found, call_line())) {
      if (after_signal != 0 && !delivered && in_the_pause && delivers(line, after_signal)) {
        first_after_signal = calls.size();
        delivered = true;
      }
      continue;
    }
    const std::string name = found[2];
    // Counted from the run's first call, not the pause's, since `inject` and `hold` pass it to
    // strace as `when=`.
    const int nth = ++made[name];
    in_the_pause = in_the_pause || line.find("Press any key") != std::string::npos;
    if (in_the_pause) {
      calls.push_back({name, std::stoi(found[1]), nth, Phase::before, line});
    }
  }
  if (after_signal != 0 && !delivered) {
    return {};
  }
  Phase phase = Phase::before;
  // One past the end matches no index, so without a key byte the phase never reaches key_read.
  std::size_t last_key_byte = calls.size();
  for (std::size_t index = 0; index < calls.size(); ++index) {
    if (reads_a_key_byte(calls[index].line)) {
      last_key_byte = index;
    }
  }
  for (std::size_t index = 0; index < calls.size(); ++index) {
    Call& call = calls[index];
    if (phase == Phase::before && sets_modes(call.line)) {
      phase = Phase::wait;
    }
    if (phase == Phase::key_read && holds_signals_off(call.line)) {
      phase = Phase::after;
    }
    // Set between the two changes: TCSETS, the last key read, SIG_BLOCK and exit_group become
    // wait, wait, after and exit.
    call.phase = phase;
    if (index == last_key_byte) {
      phase = Phase::key_read;
    }
    if (call.name == "exit_group" || call.name == "exit") {
      call.phase = Phase::exit;
    }
  }
  calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(first_after_signal));
  return calls;
}

bool sets_modes(const Call& call) {
  return sets_modes(call.line);
}

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::before:
      return "before the terminal is taken";
    case Phase::wait:
      return "while the key is awaited";
    case Phase::key_read:
      return "the key read";
    case Phase::after:
      return "after the key";
    case Phase::exit:
      return "at the exit";
  }
  return "";
}

}  // namespace sweep
