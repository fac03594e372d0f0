#pragma once

// The sweep's own shell with job control: it leads a session on the terminal, runs the program
// as a job in its own process group in the foreground, reports each change of the job's state
// (waitpid with WUNTRACED and WCONTINUED), takes the terminal back at a stop and obeys commands
// at any time.

namespace sweep {

// Byte commands from the harness to the shell.
constexpr char bring_to_foreground = 'f';  // the terminal to the job, and a continue
constexpr char other_job_takes_terminal = 'o';

// What the shell writes on its events pipe after the job's pid: waitpid's statuses, and this
// once the other job holds the terminal.
constexpr int terminal_taken = -1;

struct ShellSetup {
  char** command;    // strace and its arguments, then the program
  int terminal;      // the terminal's side that the job gets
  int events;        // written by the shell
  int commands;      // read by the shell
  bool controlling;  // false: the job leads a session of its own without a controlling terminal
};

// Called in a child, which it ends. Uses system calls alone, as the harness has threads.
[[noreturn]] void run_shell(const ShellSetup& setup);

}  // namespace sweep
