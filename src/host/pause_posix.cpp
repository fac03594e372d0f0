#include "host/pause.hpp"

#include "host/descriptors.hpp"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iostream>
#include <iterator>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

// A POSIX host has no pause command, so it is carried out here, without a shell.

namespace {

// Those that end the program, then job control's stop and continue.
constexpr int pause_signals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGTSTP, SIGCONT};

// The bytes of one key can arrive this far apart over a slow link.
constexpr int key_patience_ms = 200;
// An escape sequence longer than this is no key's.
constexpr int longest_escape_sequence = 16;

// At file scope because a signal handler can reach nothing else: the modes to put back and to
// take again, and the handlers that were there before ours.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
termios terminal_as_found{};
termios single_key{};
struct sigaction handler_before[std::size(pause_signals)]{};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Only the foreground may set the terminal's modes: in the background they are another job's,
// and trying would stop the program (SIGTTOU). Blocking SIGTTOU covers being sent to the
// background between the check and the change.
void set_modes_if_foreground(const termios& modes) {
  sigset_t tty_output{};
  sigset_t mask_before{};
  sigemptyset(&tty_output);
  sigaddset(&tty_output, SIGTTOU);
  sigprocmask(SIG_BLOCK, &tty_output, &mask_before);
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  // -1: a terminal other than ours, where no job control applies.
  if (foreground == -1 || foreground == getpgrp()) {
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}

void handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No other signal of the pause may run while one handler is putting the terminal right.
  for (const int other : pause_signals) {
    sigaddset(&action.sa_mask, other);
  }
  sigaction(signal_number, &action, nullptr);
}

extern "C" void restore_terminal_and_end(int signal_number) {
  // A continue that comes after must not take the terminal again.
  handle(SIGCONT, SIG_DFL);
  set_modes_if_foreground(terminal_as_found);
  // Blocked until this handler returns, the signal then ends the program as it would have.
  handle(signal_number, SIG_DFL);
  static_cast<void>(std::raise(signal_number));
}

extern "C" void take_terminal_again(int /*signal_number*/) {
  set_modes_if_foreground(single_key);
}

extern "C" void restore_terminal_and_stop(int signal_number) {
  set_modes_if_foreground(terminal_as_found);
  handle(signal_number, SIG_DFL);
  sigset_t stop{};
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  // The program stops inside this call and goes on from here when continued.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  static_cast<void>(std::raise(signal_number));
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  handle(signal_number, restore_terminal_and_stop);
  // An orphaned job is not stopped at all and must get its modes back too.
  take_terminal_again(signal_number);
}

void install_pause_handlers() {
  for (std::size_t i = 0; i < std::size(pause_signals); ++i) {
    const int signal_number = pause_signals[i];
    sigaction(signal_number, nullptr, &handler_before[i]);
    // A signal the caller chose to ignore stays ignored.
    if (handler_before[i].sa_handler == SIG_IGN) {
      continue;
    }
    if (signal_number == SIGTSTP) {
      handle(signal_number, restore_terminal_and_stop);
    } else if (signal_number == SIGCONT) {
      handle(signal_number, take_terminal_again);
    } else {
      handle(signal_number, restore_terminal_and_end);
    }
  }
}

// Puts the terminal and the handlers back with the pause's signals held off, so that none can
// take the terminal again in between.
void restore_terminal_and_handlers() {
  sigset_t held{};
  sigset_t mask_before{};
  sigemptyset(&held);
  for (const int signal_number : pause_signals) {
    sigaddset(&held, signal_number);
  }
  sigprocmask(SIG_BLOCK, &held, &mask_before);
  set_modes_if_foreground(terminal_as_found);
  for (std::size_t i = 0; i < std::size(pause_signals); ++i) {
    sigaction(pause_signals[i], &handler_before[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}

// One byte, read alone so that whatever follows stays in the input.
bool read_byte(unsigned char& byte) {
  std::error_code error;
  char c = 0;
  if (read_standard_input(&c, 1, error) != 1) {
    return false;
  }
  byte = static_cast<unsigned char>(c);
  return true;
}

// The next byte of the same key, if one comes in time.
bool next_byte_of_key(unsigned char& byte) {
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  int polled = 0;
  while ((polled = poll(&ready, 1, key_patience_ms)) < 0 && errno == EINTR) {
  }
  return polled > 0 && read_byte(byte);
}

// After ESC: "[" opens a control sequence up to its final byte, "O" takes one more byte, and
// any other byte makes the key Alt with that byte.
void take_rest_of_escape_sequence() {
  unsigned char byte = 0;
  if (!next_byte_of_key(byte)) {
    return;  // the Escape key alone
  }
  if (byte == 'O') {
    next_byte_of_key(byte);
  } else if (byte == '[') {
    for (int i = 0; i < longest_escape_sequence && next_byte_of_key(byte); ++i) {
      if (byte >= 0x40 && byte <= 0x7e) {
        return;
      }
    }
  }
}

// A UTF-8 lead byte tells how many continuation bytes follow it.
void take_rest_of_character(unsigned char lead) {
  const int following = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
  unsigned char byte = 0;
  for (int i = 0; i < following && next_byte_of_key(byte); ++i) {
  }
}

// One key press, consumed whole; whatever was typed after it is left for the next reader.
void read_one_key() {
  constexpr unsigned char escape = 0x1b;
  unsigned char first = 0;
  if (!read_byte(first)) {
    return;
  }
  if (first == escape) {
    take_rest_of_escape_sequence();
  } else if (first >= 0xc0 && first < 0xf8) {
    take_rest_of_character(first);
  }
}

// One key, without Enter and without echo; Ctrl-C still interrupts and Ctrl-Z still suspends.
void wait_for_key_press() {
  if (tcgetattr(STDIN_FILENO, &terminal_as_found) != 0) {
    return;
  }
  single_key = terminal_as_found;
  single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;

  install_pause_handlers();
  // Started in the background, the program takes the terminal once brought to the foreground.
  set_modes_if_foreground(single_key);
  read_one_key();
  restore_terminal_and_handlers();
}

}  // namespace

void run_pause_command() {
  std::cout << pause_text << std::flush;
  if (!std::cout) {
    return;  // nobody can have been asked for a key
  }
  if (isatty(STDIN_FILENO) != 0) {
    wait_for_key_press();
  } else {
    // Whatever ended the dialogue, the pause reads on from where the input stands.
    std::cin.clear();
    std::cin.get();
  }
  std::cout << std::endl;
}
