#pragma once

// Hands the command "pause" to the host and returns once it has finished; its result is ignored.
// Where the pause writes its text itself and standard output does not take it, it returns at
// once, leaving the stream failed.
void run_pause_command();
