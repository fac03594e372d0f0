#pragma once

// A stand-in for the user's shell, with job control: it hands the terminal to the program as a
// test's Handover says, tells the test each change of the job's state, and obeys its commands.

#include <cstdint>

namespace terminal {

// Byte commands from the test to the shell of a run.
constexpr char resume_in_foreground = 'f';
constexpr char resume_in_background = 'b';
constexpr char keep_waiting = 'w';

// Where the program's standard output goes; standard input and error stay the terminal, unless
// the handover says otherwise.
// A pipe is one whose reader the test holds, and can close.
enum class Output : std::uint8_t { terminal, file, pipe, full_device, closed };

// How the shell hands the terminal to the program.
struct Handover {
  bool non_blocking = false;  // standard input left non-blocking
  int ignored_signal = 0;     // a signal left ignored, or 0
  int blocked_signal = 0;     // a signal left blocked, or 0
  Output output = Output::terminal;
  bool errors_to_the_file = false;  // standard error the file that output to a file goes to
  bool piped_input = false;         // standard input a pipe that the test writes and holds open
  bool no_descriptors = false;      // RLIMIT_NOFILE 0, under which poll refuses to wait
  bool terminal_min_zero = false;   // the terminal found as `stty min 0` leaves it
  bool not_canonical = false;       // the terminal found as `stty -icanon` leaves it
  // The program leads a session of its own, with the terminal as its controlling terminal, as
  // the first program of a terminal window does: no shell above it, and its job orphaned.
  bool leads_its_session = false;
  // The program leads a session of its own that has no controlling terminal, as `setsid` starts
  // it: the terminal is only its standard input and output.
  bool controls_no_terminal = false;
};

// The ends of the terminal, the pipes and the file that the shell and the program are given.
struct ShellEnds {
  int terminal;
  int events;
  int commands;
  int output_file;
  int input_pipe;
  int output_pipe;
  int output_reader;  // the test's end of the output pipe, which the shell must not hold
};

// A change of the job's state as waitpid gave it, with the processor time it had used.
struct JobEvent {
  int status;
  std::int64_t cpu_us;
};

// Leads a session of its own on the terminal and runs the program as a job in its own process
// group, in the foreground. When the job stops, the shell takes the terminal back and obeys one
// command; it reports each change of the job's state. Called in a child, which it ends.
[[noreturn]] void run_shell(char** program_command, Handover handover, ShellEnds ends);

}  // namespace terminal
