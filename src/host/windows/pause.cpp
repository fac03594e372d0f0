#include "host/pause.hpp"

#include "host/pause_text.hpp"

#include <cstdlib>
#include <iostream>

#include <conio.h>
#include <windows.h>

namespace {

bool input_is_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace

void run_pause_command() {
  // -1: no command processor could be started, neither COMSPEC's nor cmd.exe on the PATH. A window
  // opened by a double click would then close before its result could be read, so the pause
  // happens here.
  if (std::system("pause") != -1) {  // NOLINT(cert-env33-c): handing "pause" to the host is the job
    return;
  }
  std::cout << pause_text << std::flush;
  if (!std::cout) {
    return;
  }
  if (input_is_console()) {
    _getch();
  } else {
    std::cin.clear();
    std::cin.get();
  }
  std::cout << std::endl;
}
