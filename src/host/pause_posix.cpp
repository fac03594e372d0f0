#include "host/pause.hpp"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iostream>
#include <iterator>

#include <termios.h>
#include <unistd.h>

// A POSIX host has no pause command, so it is carried out here, without a shell.

namespace {

constexpr int ending_signals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};

// At file scope because a signal handler can reach nothing else: the modes it puts back, and
// the handlers that were there before ours.
termios terminal_as_found{};
struct sigaction handler_before[std::size(ending_signals)]{};

extern "C" void restore_terminal_and_end(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &terminal_as_found);
  // Blocked until this handler returns, the signal then ends the program as it would have.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_restoring_handlers() {
  struct sigaction restoring {};
  restoring.sa_handler = restore_terminal_and_end;
  sigemptyset(&restoring.sa_mask);
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    sigaction(ending_signals[i], nullptr, &handler_before[i]);
    // A signal the caller chose to ignore stays ignored.
    if (handler_before[i].sa_handler != SIG_IGN) {
      sigaction(ending_signals[i], &restoring, nullptr);
    }
  }
}

void restore_handlers() {
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    sigaction(ending_signals[i], &handler_before[i], nullptr);
  }
}

// One key, without Enter and without echo; Ctrl-C still interrupts.
void wait_for_key_press() {
  if (tcgetattr(STDIN_FILENO, &terminal_as_found) != 0) {
    return;
  }
  termios single_key = terminal_as_found;
  single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;

  install_restoring_handlers();
  if (tcsetattr(STDIN_FILENO, TCSANOW, &single_key) == 0) {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // Flushing drops the rest of a key that sends several bytes, such as an arrow key.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal_as_found);
  }
  restore_handlers();
}

}  // namespace

void run_pause_command() {
  std::cout << "Press any key to continue . . . " << std::flush;
  if (isatty(STDIN_FILENO)) {
    wait_for_key_press();
  } else {
    // Whatever ended the dialogue, the pause reads on from where the input stands.
    std::cin.clear();
    std::cin.get();
  }
  std::cout << std::endl;
}
