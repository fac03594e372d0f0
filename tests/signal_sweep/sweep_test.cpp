// Every signal of the pause at every system call of the pause, and pairs of them, injected by
// strace; a real kill(2) while a call is held; another job taking the terminal while a call is
// held; and a terminal that is not the controlling one. Each run is judged by what a user sees.

#include "sweep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace sweep {

namespace {

const int pause_signals[] = {SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGTTOU, SIGPROF};

bool stops(int signal_number) {
  return signal_number == SIGTSTP || signal_number == SIGTTOU;
}

bool ends(int signal_number) {
  return !stops(signal_number) && signal_number != SIGCONT;
}

std::string name_of(int signal_number) {
  return std::string("SIG") + sigabbrev_np(signal_number);
}

std::string shown_as(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\x1b') {
      shown += "\\e";
    } else {
      shown += c;
    }
  }
  return "'" + shown + "'";
}

// What the user must see: how the program ends, its stops, the terminal's modes at each stop and
// at the end, the pause's text after fg, and the input that it leaves.
std::vector<std::string> faults_of(const Case& one, const Observation& seen) {
  if (!seen.trouble.empty()) {
    return {seen.trouble};
  }
  std::vector<std::string> faults;
  const auto fault = [&](const std::string& text) { faults.push_back(text); };
  if (one.schedule.hold && !seen.held) {
    fault("the held call was never seen held");
  } else if (one.schedule.hold && !seen.held_through_the_act) {
    fault("the held call was let go before it was acted on");
  }
  // A signal taken at the exit's entry comes too late to do anything.
  std::vector<int> ending;
  std::vector<Sent> stopping;
  for (const Sent& sent : one.sent) {
    if (sent.phase == Phase::exit) {
      continue;
    }
    if (ends(sent.signal_number)) {
      ending.push_back(sent.signal_number);
    } else if (stops(sent.signal_number) && one.schedule.controlling) {
      stopping.push_back(sent);
    }
  }

  if (!ending.empty()) {
    const bool by_one_sent =
        WIFSIGNALED(seen.status) &&
        std::find(ending.begin(), ending.end(), WTERMSIG(seen.status)) != ending.end();
    if (!by_one_sent) {
      fault(WIFSIGNALED(seen.status) ? "ended by " + name_of(WTERMSIG(seen.status))
                                     : "exited with " + std::to_string(WEXITSTATUS(seen.status)));
    }
    // Ended within the key, the program leaves the rest of its bytes.
    const std::string key_text = key;
    if (!key_text.ends_with(seen.input_left)) {
      fault("left unread " + shown_as(seen.input_left));
    }
  } else {
    if (!WIFEXITED(seen.status) || WEXITSTATUS(seen.status) != 0) {
      fault(WIFSIGNALED(seen.status) ? "ended by " + name_of(WTERMSIG(seen.status))
                                     : "exited with " + std::to_string(WEXITSTATUS(seen.status)));
    }
    if (!seen.input_left.empty()) {
      fault("left unread " + shown_as(seen.input_left));
    }
  }

  // Each stop is one that was sent, or a read in the background once another job holds the
  // terminal. Stops sent while one is handled may come in another order, or be one: a continue
  // drops the stops that wait.
  std::vector<int> unmatched(stopping.size());
  std::transform(stopping.begin(), stopping.end(), unmatched.begin(),
                 [](const Sent& sent) { return sent.signal_number; });
  std::string shown_after_stops;
  bool stopped_by_tstp = false;
  for (const Stop& stop : seen.stops) {
    if (stop.signal_number == SIGTTIN && one.taken_over_in) {
      continue;
    }
    const auto match = std::find(unmatched.begin(), unmatched.end(), stop.signal_number);
    if (match == unmatched.end()) {
      fault("stopped by " + name_of(stop.signal_number) + ", which was not sent");
      continue;
    }
    unmatched.erase(match);
    shown_after_stops += stop.shown_after_fg;
    // The kernel sends SIGTTOU only to the background, whose terminal is another job's.
    if (stop.signal_number == SIGTSTP) {
      stopped_by_tstp = true;
      if (!stop.modes_as_before) {
        fault("the terminal not put back at the stop by SIGTSTP");
      }
    }
  }
  if (ending.empty() && !stopping.empty() && unmatched.size() == stopping.size()) {
    fault("not stopped by " + name_of(stopping.front().signal_number));
  }
  // Under strace, a stop taken on the way out of the handler of a signal that ends the program
  // may never reach the shell's waitpid.
  if (seen.untold_stops > 0 && (ending.empty() || stopping.empty())) {
    fault("stopped without its shell being told");
  }
  const auto all_in = [&](Phase phase) {
    return std::all_of(stopping.begin(), stopping.end(), [&](const Sent& sent) {
      return sent.signal_number != SIGTSTP || sent.phase == phase;
    });
  };
  const bool shown_again = shown_after_stops.find(pause_text) != std::string::npos;
  if (stopped_by_tstp && ending.empty() && all_in(Phase::wait) && !shown_again) {
    fault("after fg, while the key is awaited, shown " + shown_as(shown_after_stops));
  }
  if (stopped_by_tstp && all_in(Phase::after) && shown_again) {
    fault("after fg, once the key was read, shown " + shown_as(shown_after_stops));
  }
  if (seen.shown_after_pause.find(pause_text) != std::string::npos) {
    fault("the pause's text shown again without a stop: " + shown_as(seen.shown_after_pause));
  }

  // Taken by another job after the key was read, the terminal is that job's: the program
  // leaves it alone, unless it had already checked that it was in the foreground.
  const bool others = one.taken_over_in == Phase::key_read || one.taken_over_in == Phase::after ||
                      one.taken_over_in == Phase::exit;
  if (others) {
    if (!seen.modes_as_taken_over_at_end &&
        !(one.taken_over_as_modes_are_set && seen.modes_as_before_at_end)) {
      fault("the other job's terminal changed: " + seen.modes_at_end);
    }
  } else if (!seen.modes_as_before_at_end) {
    fault("the terminal not put back at the end: " + seen.modes_at_end);
  }
  return faults;
}

void expect_no_faults(const std::vector<Case>& cases) {
  ASSERT_FALSE(cases.empty()) << "no calls of the pause were traced";
  const std::vector<std::string> reports = run_all(cases, faults_of);
  for (const std::string& report : reports) {
    ADD_FAILURE() << report;
  }
  std::cout << cases.size() << " schedules, " << reports.size() << " failed\n";
}

std::string at(const Call& call) {
  return " at " + describe(call);
}

TEST(Sweep, EverySignalAtEveryCallOfThePause) {
  std::vector<Case> cases;
  for (const Call& call : trace_the_pause({})) {
    for (const int signal_number : pause_signals) {
      cases.push_back({name_of(signal_number) + at(call),
                       {.strace_options = inject(signal_number, call)},
                       {{signal_number, call.phase}},
                       {}});
    }
  }
  expect_no_faults(cases);
}

// The first signal comes while the pause sleeps for its key, as a user's would; the second at
// every call that the program makes after it.
class SecondSignal : public testing::TestWithParam<int> {};

TEST_P(SecondSignal, AtEveryCallAfterOneDuringTheKeyWait) {
  const int first = GetParam();
  std::vector<Case> cases;
  const Schedule traced{.strace_options = {}, .signal_at_key_wait = first};
  for (const Call& call : trace_the_pause(traced, first)) {
    for (const int second : pause_signals) {
      Schedule schedule = traced;
      schedule.strace_options = inject(second, call);
      cases.push_back({name_of(first) + " during the key wait, then " + name_of(second) + at(call),
                       schedule,
                       {{first, Phase::wait}, {second, call.phase}},
                       {}});
    }
  }
  expect_no_faults(cases);
}

INSTANTIATE_TEST_SUITE_P(Pairs, SecondSignal, testing::ValuesIn(pause_signals),
                         [](const auto& row) { return name_of(row.param); });

// A signal that strace injects is the thread's own, which Linux takes before those sent to the
// whole process: a real kill(2) can be taken in another order.
TEST(Sweep, ASignalSentToTheProcessWhileACallIsHeld) {
  std::vector<Case> cases;
  for (const Call& call : trace_the_pause({})) {
    if (call.name == "rt_sigaction") {
      continue;  // held off by no mask of the pause's own, so no other order there
    }
    for (const int signal_number : pause_signals) {
      cases.push_back(
          {name_of(signal_number) + " sent with kill(2) while held" + at(call),
           {.strace_options = hold(call), .hold = Hold{call.number, signal_number, false}},
           {{signal_number, call.phase}},
           {}});
    }
  }
  expect_no_faults(cases);
}

TEST(Sweep, AnotherJobTakesTheTerminalWhileACallIsHeld) {
  std::vector<Case> cases;
  // From the question of which job is in the foreground to the change of the modes.
  bool asked_foreground = false;
  for (const Call& call : trace_the_pause({})) {
    const bool answered = asked_foreground;
    asked_foreground =
        (asked_foreground && !sets_modes(call)) || call.line.find("TIOCGPGRP") != std::string::npos;
    if (call.name == "rt_sigaction") {
      continue;
    }
    cases.push_back({"another job takes the terminal while held" + at(call),
                     {.strace_options = hold(call), .hold = Hold{call.number, 0, true}},
                     {},
                     call.phase,
                     answered});
  }
  expect_no_faults(cases);
}

// Started with setsid, the program has no job control, so a stop neither stops it nor
// changes the modes, which are the program's to set.
TEST(Sweep, EverySignalAtEveryCallWhereTheTerminalIsNotTheControllingOne) {
  std::vector<Case> cases;
  const Schedule traced{.strace_options = {}, .controlling = false};
  for (const Call& call : trace_the_pause(traced)) {
    for (const int signal_number : pause_signals) {
      Schedule schedule = traced;
      schedule.strace_options = inject(signal_number, call);
      cases.push_back({name_of(signal_number) + " without a controlling terminal" + at(call),
                       schedule,
                       {{signal_number, call.phase}},
                       {}});
    }
  }
  expect_no_faults(cases);
}

}  // namespace

}  // namespace sweep
