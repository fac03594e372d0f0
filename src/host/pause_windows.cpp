#include "host/pause.hpp"

#include <cstdlib>

// The host's own command processor carries out the pause.
void run_pause_command() {
  std::system("pause");
}
