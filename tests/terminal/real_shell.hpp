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

  // Starts the program and enters a whole dialogue.
  void reach_the_pause();

  void suspend();
  void bring_to_the_foreground();
  void end_the_pause_with_one_key();

 private:
  pid_t shell_ = -1;
};

bool found_on_path(const char* name);

}  // namespace terminal
