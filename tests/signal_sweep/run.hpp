#pragma once

// One run of the program under strace in a fresh pseudo-terminal, started by the sweep's shell,
// with a user who types the dialogue, types an arrow key once the pause waits for a key, and
// brings the job back with fg whenever it stops. It records what that user would see.

#include <optional>
#include <string>
#include <vector>

namespace sweep {

// Set once from the command line: strace, and the program.
struct Tools {
  std::string strace;
  std::string program;
};

// A call whose entry strace holds, and what happens while it is held.
struct Hold {
  int syscall_number;
  int signal_number;  // sent with kill(2) to the process, or 0
  bool other_job;     // another job takes the terminal
};

struct Schedule {
  std::vector<std::string> strace_options;  // the injections, or a trace to write
  int signal_at_key_wait = 0;               // sent with kill(2) when the pause first waits
  std::optional<Hold> hold = std::nullopt;
  bool controlling = true;  // false: the terminal is not the program's controlling terminal
};

struct Stop {
  int signal_number;
  bool modes_as_before;
  std::string shown_after_fg;  // until the next stop or the end
};

struct Observation {
  std::string trouble;  // what kept the run from ending, or empty
  int status = 0;       // waitpid's, once it ended
  std::vector<Stop> stops;
  std::string shown_after_pause;  // after the pause's text, until the first stop or the end
  bool modes_as_before_at_end = false;
  std::string modes_at_end;  // where they differ from those before
  // Stops that waitpid never told, which the user ended with fg all the same.
  int untold_stops = 0;
  bool held = false;  // the held call was seen, and acted on
  // Still held once acted on: under load the act may come after strace let the call go.
  bool held_through_the_act = false;
  bool modes_as_taken_over_at_end = false;
  std::string input_left;
};

Observation run(const Tools& tools, const Schedule& schedule);

constexpr const char* pause_text = "Press any key to continue . . . ";
constexpr const char* key = "\x1b[A";  // the up arrow, three bytes that make one key

}  // namespace sweep
