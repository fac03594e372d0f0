#pragma once

#include <string_view>

// Hands the command "pause" to the host and returns once it has finished; its result is ignored.
// Where the pause writes its text itself and standard output does not take it, it returns at
// once, leaving the stream failed.
void run_pause_command();

// The text of the host's pause command, for hosts where the program carries it out itself.
inline constexpr std::string_view pause_text = "Press any key to continue . . . ";
