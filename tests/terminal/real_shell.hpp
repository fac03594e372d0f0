#pragma once

// A real interactive shell on a fresh pseudo-terminal, which starts the program as a job of its
// own: a test types its job-control commands and checks what the shell and the program show.

#include "terminal.hpp"

#include <string_view>
#include <vector>

#include <sys/types.h>

namespace terminal {

class ShellInTerminal : public Terminal {
 public:
  static constexpr std::string_view prompt = "shell> ";

  explicit ShellInTerminal(std::vector<const char*> command);
  ShellInTerminal(const ShellInTerminal&) = delete;
  ShellInTerminal& operator=(const ShellInTerminal&) = delete;
  ~ShellInTerminal();

  void run(std::string_view line);

  // Starts the program, its output on the terminal or, where `redirection` is given, where that
  // sends it, and enters a whole dialogue.
  void reach_the_pause(std::string_view redirection = {});

  void suspend();
  // Once the job, resumed in the background, has stopped again at its read of the terminal.
  void resume_in_the_background();
  void bring_to_the_foreground();
  void end_the_pause_with_one_key();

 private:
  void wait_until_the_job_stops();

  pid_t shell_ = -1;
  pid_t job_ = -1;
  bool output_shown_ = true;
};

bool found_on_path(const char* name);

}  // namespace terminal
