#include "sweep.hpp"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include <sched.h>
#include <unistd.h>

namespace sweep {

Tools tools;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

namespace {

// Most of a run is spent asleep, waiting on the program or on strace.
constexpr unsigned runs_per_processor = 3;

// A held call is held this long, time enough for the harness to see it held.
constexpr const char* hold_time = "100ms";
// Under load a run may reach the key by another count of calls, so that the held one never comes,
// or the harness may act only once strace has let the call go: that run was not the schedule, and
// is run again before any run of it is judged.
constexpr int tries_for_a_hold = 3;

unsigned processors() {
  cpu_set_t set{};
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  return static_cast<unsigned>(CPU_COUNT(&set));
}

}  // namespace

std::vector<Call> trace_the_pause(const Schedule& schedule, int after_signal) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("distance-sweep-" + std::to_string(getpid()) + ".trace");
  Schedule traced = schedule;
  traced.strace_options.insert(traced.strace_options.end(), {"-o", file.string()});
  static_cast<void>(run(tools, traced));
  std::vector<Call> calls = calls_of_the_pause(file.string(), after_signal);
  std::filesystem::remove(file);
  return calls;
}

std::vector<std::string> inject(int signal_number, const Call& call) {
  return {"-e", "inject=" + call.name + ":signal=" + sigabbrev_np(signal_number) +
                    ":when=" + std::to_string(call.nth)};
}

std::vector<std::string> hold(const Call& call) {
  return {"-e", "inject=" + call.name + ":delay_enter=" + hold_time +
                    ":when=" + std::to_string(call.nth)};
}

std::string describe(const Call& call) {
  std::ostringstream text;
  text << call.name << " #" << call.nth << " (" << phase_name(call.phase) << ": " << call.line
       << ")";
  return text.str();
}

std::vector<std::string> run_all(
    const std::vector<Case>& cases,
    const std::function<std::vector<std::string>(const Case&, const Observation&)>& faults_of) {
  std::atomic<std::size_t> next{0};
  std::mutex reports_lock;
  std::vector<std::string> reports;
  const auto work = [&] {
    for (std::size_t index = 0; (index = next++) < cases.size();) {
      const Case& one = cases[index];
      Observation seen = run(tools, one.schedule);
      for (int tried = 1; one.schedule.hold && !(seen.held && seen.held_through_the_act) &&
                          tried < tries_for_a_hold;
           ++tried) {
        seen = run(tools, one.schedule);
      }
      const std::vector<std::string> faults = faults_of(one, seen);
      if (faults.empty()) {
        continue;
      }
      std::string report = one.label + ":";
      for (const std::string& fault : faults) {
        report += "\n  " + fault;
      }
      const std::lock_guard lock(reports_lock);
      reports.push_back(report);
    }
  };
  std::vector<std::jthread> workers;
  const unsigned worker_count = processors() * runs_per_processor;
  workers.reserve(worker_count);
  for (unsigned worker = 0; worker < worker_count; ++worker) {
    workers.emplace_back(work);
  }
  workers.clear();
  return reports;
}

}  // namespace sweep
