#pragma once

// Hands the command "pause" to the host and returns once it has finished; its result is ignored.
void run_pause_command();
