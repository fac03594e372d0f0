#include "terminal.hpp"

// Its signal handlers do all of its work, so they call only async-signal-safe functions
// (signal-safety(7)) and leave errno as they found it.

#include "host/descriptors.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <termios.h>
#include <unistd.h>

namespace {

// The struct shares its name with the function that takes it.
using SignalAction = struct sigaction;

// At file scope because a signal handler can reach nothing else: the modes to put back and to
// take again, the signals the pause handles, the caller's signal mask, and the handlers that were
// there before ours.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
termios terminal_as_found{};
termios single_key{};
sigset_t pause_signals{};
sigset_t mask_as_found{};
std::array<SignalAction, NSIG> handler_before{};
// What to write when a stop ends in the foreground, and whether one has ended since.
std::string_view shown_after_stop;
volatile std::sig_atomic_t stopped_since_shown = 0;
// How many continues have come, so that a stop that the kernel discarded is told apart.
volatile std::sig_atomic_t continues_taken = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

SignalAction& handler_before_pause(int signal_number) {
  return handler_before.at(static_cast<std::size_t>(signal_number));
}

// Every signal that a handler can catch and whose default action ends the program, and job
// control's stop and continue. The others stop the program, or leave it alone.
bool is_pause_signal(int signal_number) {
  switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

// A handler that returns leaves errno as it found it, for the code that it interrupted.
class KeptErrno {
 public:
  KeptErrno() = default;
  KeptErrno(const KeptErrno&) = delete;
  KeptErrno& operator=(const KeptErrno&) = delete;
  ~KeptErrno() { errno = saved_; }

 private:
  int saved_ = errno;
};

// -1: a terminal other than ours, where no job control applies.
bool in_foreground() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground == -1 || foreground == getpgrp();
}

// Only the foreground may set the terminal's modes: in the background they are another job's.
// SIGTTOU is blocked so that trying never stops the program, but on Linux a blocked SIGTTOU also
// lets a background job change the modes: the check of the foreground is what keeps them the
// other job's. With the pause's signals held off too, no stop can move the program to the
// background between the check and the change. Returns whether it was in the foreground.
bool set_modes_if_foreground(const termios& modes) {
  sigset_t held = pause_signals;
  sigset_t mask_before{};
  sigaddset(&held, SIGTTOU);
  sigprocmask(SIG_BLOCK, &held, &mask_before);
  const bool foreground = in_foreground();
  if (foreground) {
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  return foreground;
}

void handle(int signal_number, void (*handler)(int)) {
  SignalAction action{};
  action.sa_handler = handler;
  // No other signal of the pause may run while one handler is putting the terminal right.
  action.sa_mask = pause_signals;
  sigaction(signal_number, &action, nullptr);
}

extern "C" void restore_terminal_and_end(int signal_number) {
  const KeptErrno kept;
  // A stop or a continue that comes after must not take the terminal again: one that waits
  // behind this handler with a lower number is taken before the signal raised here.
  handle(SIGCONT, SIG_DFL);
  handle(SIGTSTP, SIG_DFL);
  set_modes_if_foreground(terminal_as_found);
  // Blocked until this handler returns, the signal then ends the program as it would have.
  handle(signal_number, SIG_DFL);
  static_cast<void>(std::raise(signal_number));
}

// A continue in the background leaves the terminal to the job that holds it; the one that
// brings the program to the foreground shows again what the stop took away.
extern "C" void take_terminal_again(int /*signal_number*/) {
  const KeptErrno kept;
  continues_taken = continues_taken + 1;
  if (set_modes_if_foreground(single_key) && stopped_since_shown != 0) {
    stopped_since_shown = 0;
    // Nothing is left to be done where it cannot be written: the key is still awaited.
    // NOLINTNEXTLINE(bugprone-unused-return-value): so its failure is let go
    static_cast<void>(write_standard_output(shown_after_stop));
  }
}

extern "C" void restore_terminal_and_stop(int signal_number) {
  const KeptErrno kept;
  set_modes_if_foreground(terminal_as_found);
  handle(signal_number, SIG_DFL);
  stopped_since_shown = 1;
  sigset_t stop{};
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  // The program stops inside this call and goes on from here when continued. This relies on the
  // kernel taking a raised signal, which is this thread's own, before those queued for the whole
  // process, as Linux does.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  static_cast<void>(std::raise(signal_number));
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  handle(signal_number, restore_terminal_and_stop);
  // An orphaned job is not stopped at all and must get its modes back too, and no continue
  // follows to show anything again.
  set_modes_if_foreground(single_key);
}

void install_pause_handlers() {
  sigemptyset(&pause_signals);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // Some numbers are the runtime's own, and refuse a handler.
    if (!is_pause_signal(signal_number) ||
        sigaction(signal_number, nullptr, &handler_before_pause(signal_number)) != 0) {
      continue;
    }
    // A signal the caller chose to ignore stays ignored. A continue continues the program all
    // the same, and must take the terminal again.
    if (handler_before_pause(signal_number).sa_handler != SIG_IGN || signal_number == SIGCONT) {
      sigaddset(&pause_signals, signal_number);
    }
  }
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&pause_signals, signal_number) != 1) {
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

// A continue continues the program even where the caller left it blocked, and must take the
// terminal again; any other signal that the caller left blocked stays so.
void unblock_continue() {
  sigset_t continues{};
  sigemptyset(&continues);
  sigaddset(&continues, SIGCONT);
  sigprocmask(SIG_UNBLOCK, &continues, &mask_as_found);
}

// Puts the terminal, the handlers and the caller's mask back with the pause's signals held off,
// so that none can take the terminal again in between.
void restore_terminal_and_handlers() {
  sigprocmask(SIG_BLOCK, &pause_signals, nullptr);
  set_modes_if_foreground(terminal_as_found);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&pause_signals, signal_number) == 1) {
      sigaction(signal_number, &handler_before_pause(signal_number), nullptr);
    }
  }
  sigprocmask(SIG_SETMASK, &mask_as_found, nullptr);
}

}  // namespace

// Ctrl-C still interrupts and Ctrl-Z still suspends, while Ctrl-S and Ctrl-Q are keys like any
// other rather than holding output.
SingleKeyTerminal::SingleKeyTerminal(std::string_view shown_after_stop_here) {
  if (tcgetattr(STDIN_FILENO, &terminal_as_found) != 0) {
    return;
  }
  // Where the output is a file, nobody saw it there the first time either.
  shown_after_stop = isatty(STDOUT_FILENO) != 0 ? shown_after_stop_here : std::string_view{};
  stopped_since_shown = 0;
  single_key = terminal_as_found;
  single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  single_key.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;

  install_pause_handlers();
  unblock_continue();
  // Started in the background, the program takes the terminal once brought to the foreground.
  set_modes_if_foreground(single_key);
  owned_ = true;
}

bool SingleKeyTerminal::stopped_as_a_read_would() const {
  if (in_foreground()) {
    return false;
  }
  const std::sig_atomic_t continues_before = continues_taken;
  SignalAction stop{};
  stop.sa_handler = SIG_DFL;
  SignalAction caller_action{};
  sigaction(SIGTTIN, &stop, &caller_action);
  sigset_t input{};
  sigset_t mask_before{};
  sigemptyset(&input);
  sigaddset(&input, SIGTTIN);
  sigprocmask(SIG_UNBLOCK, &input, &mask_before);
  // As in the stop handler, the program stops inside this call and goes on from here when
  // continued; the continue's handler has run by then.
  static_cast<void>(std::raise(SIGTTIN));
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  sigaction(SIGTTIN, &caller_action, nullptr);
  return continues_taken != continues_before;
}

SingleKeyTerminal::~SingleKeyTerminal() {
  if (owned_) {
    restore_terminal_and_handlers();
  }
}
