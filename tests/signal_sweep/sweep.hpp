#pragma once

// Schedules made from a trace of the pause, run many at a time, each judged by the test.

#include "run.hpp"
#include "trace.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sweep {

extern Tools tools;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// A signal that a schedule sends, and what the pause was doing at its call.
struct Sent {
  int signal_number;
  Phase phase;
};

struct Case {
  std::string label;  // the signals and the calls, for a failure's report
  Schedule schedule;
  std::vector<Sent> sent;
  std::optional<Phase> taken_over_in;  // where another job took the terminal
  // After the program learnt that it was in the foreground, before it set the modes.
  bool taken_over_as_modes_are_set = false;
};

// The calls of the pause in a run that only traces it.
std::vector<Call> trace_the_pause(const Schedule& schedule, int after_signal = 0);

// strace's options that send the signal at the entry of that call.
std::vector<std::string> inject(int signal_number, const Call& call);
// strace's options that hold the entry of that call.
std::vector<std::string> hold(const Call& call);

std::string describe(const Call& call);

// Runs every case, as many at a time as the processors allow, and gives a report of each that
// `faults_of` finds fault with.
std::vector<std::string> run_all(
    const std::vector<Case>& cases,
    const std::function<std::vector<std::string>(const Case&, const Observation&)>& faults_of);

}  // namespace sweep
