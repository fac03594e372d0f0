#include "host/pause.hpp"

// For builds that run the dialogue in process, where nobody is at the keyboard.
void run_pause_command() {}
