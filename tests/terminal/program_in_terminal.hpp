#pragma once

// One run of the program with a fresh pseudo-terminal as its console, started by the stand-in
// shell: a test types at it, reads its screen, signals, stops and resumes the job, and reads
// what it did with its output and how much processor time it took.

#include "stand_in_shell.hpp"
#include "terminal.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace terminal {

// Set once from the command line, before any test runs: the program, or an emulator and the
// program, and the null pointer that ends an argument list.
extern char** program;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

inline bool started_through_emulator() {
  return program[1] != nullptr;
}

constexpr std::string_view pause_text = "Press any key to continue . . . ";
// What a stop that ends in the foreground shows again.
constexpr std::string_view pause_text_again = "\r\nPress any key to continue . . . ";

// A spinning program takes about all of the time that it runs.
constexpr double most_a_waiting_program_takes = 0.5;

class ProgramInTerminal : public Terminal {
 public:
  explicit ProgramInTerminal(Handover handover = {});
  ProgramInTerminal(const ProgramInTerminal&) = delete;
  ProgramInTerminal& operator=(const ProgramInTerminal&) = delete;
  ~ProgramInTerminal();

  pid_t pid() const { return job_; }

  // Writes to the program's standard input where that is a pipe.
  void feed(std::string_view data);

  // Reads the output pipe until TEXT has come, then closes it: the reader leaves.
  void leave_the_output_after(std::string_view text);

  // What the program wrote where its output was a file.
  std::string output_written() const;

  // Enters a whole dialogue at once and waits until the pause has taken the terminal.
  void reach_the_pause();

  // One key without Enter ends the pause: the status given, the key neither echoed nor left for
  // the next reader, the terminal as it was.
  void end_the_pause_with_one_key(int want_status = 0, std::string_view want_shown = "\r\n");

  bool still_running();

  // Where the program sleeps, once it does: the kernel's function, or "0" where the kernel does
  // not tell.
  std::string waits_in();

  // Once a signal sent to the program has been taken, or held off by its mask, and it sleeps
  // again: whatever the signal was to do, it has done.
  void wait_until_signal_taken(int signal_number);

  // Once the program, asleep when `sleeps` was counted, has woken and gone to sleep again: a
  // signal that the terminal sent meanwhile has been taken.
  void wait_until_asleep_again(std::uint64_t sleeps);

  // The job's next change of state, as waitpid gives it: stopped, exited or ended by a signal.
  int wait_for_change();

  int wait_for_end();

  // From here to the job's next change of state, processor_share() tells how much of the time
  // it spent on a processor.
  void mark_processor_time();

  // Near 1 for a program that spins instead of waiting.
  double processor_share() const;

  // Tells the shell what to do with the stopped job.
  void command_shell(char command);

 private:
  int events_ = -1;
  int commands_ = -1;
  int input_ = -1;
  int output_file_ = -1;
  int output_reader_ = -1;
  pid_t shell_ = -1;
  pid_t job_ = -1;
  bool ended_ = false;
  JobEvent last_{};
  std::chrono::steady_clock::time_point last_at_;
  std::int64_t mark_cpu_us_ = 0;
  std::chrono::steady_clock::time_point mark_at_;
};

}  // namespace terminal
