/*
 * Forks the program as a job and passes its changes of state back over a pipe. run_shell writes
 * the job's pid to events first, then one JobEvent for each change; after a stop it blocks until a
 * command byte comes, so the other end must read and answer in that order. In the child,
 * run_program sets up session, process group, descriptors and signals, then becomes the program.
 */
#include "stand_in_shell.hpp"

#include <climits>
#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {

namespace {

bool leads_a_session(Handover handover) {
  return handover.leads_its_session || handover.controls_no_terminal;
}

[[noreturn]] void run_program(char** program_command, Handover handover, ShellEnds ends) {
  const int terminal = ends.terminal;
  // As a shell leaves them to a job, whatever the test's own are.
  static_cast<void>(signal(SIGTTOU, SIG_DFL));
  static_cast<void>(signal(SIGPIPE, SIG_DFL));
  if (leads_a_session(handover)) {
    setsid();
  }
  if (handover.leads_its_session) {
    ioctl(terminal, TIOCSCTTY, 0);
  }
  // run_shell makes the same call for a job that stays in its session, so the group exists
  // whichever process runs first. In a session leader it fails and changes nothing.
  setpgid(0, 0);
  // Before the program starts, so that it begins in the foreground.
  sigset_t tty_output{};
  sigset_t mask_before{};
  sigemptyset(&tty_output);
  sigaddset(&tty_output, SIGTTOU);
  // From a background group, tcsetpgrp would stop the caller by SIGTTOU; with the signal blocked
  // it goes through.
  sigprocmask(SIG_BLOCK, &tty_output, &mask_before);
  tcsetpgrp(terminal, getpgrp());
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    dup2(terminal, descriptor);
  }
  if (handover.piped_input) {
    dup2(ends.input_pipe, STDIN_FILENO);
  }
  switch (handover.output) {
    case Output::terminal:
      break;
    case Output::file:
      dup2(ends.output_file, STDOUT_FILENO);
      break;
    case Output::pipe:
      dup2(ends.output_pipe, STDOUT_FILENO);
      break;
    case Output::full_device: {
      const int full_device = open("/dev/full", O_WRONLY);
      if (full_device < 0) {
        _exit(126);
      }
      dup2(full_device, STDOUT_FILENO);
      break;
    }
    case Output::closed:
      close(STDOUT_FILENO);
      break;
  }
  if (handover.errors_to_the_file) {
    dup2(ends.output_file, STDERR_FILENO);
  }
  close_range(3, UINT_MAX, 0);
  if (handover.non_blocking) {
    // The flag belongs to the open terminal, not to one descriptor, so output and error copied
    // from it turn non-blocking too.
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  }
  if (handover.ignored_signal != 0) {
    static_cast<void>(signal(handover.ignored_signal, SIG_IGN));
  }
  if (handover.blocked_signal != 0) {
    sigset_t blocked{};
    sigemptyset(&blocked);
    sigaddset(&blocked, handover.blocked_signal);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
  }
  if (handover.no_descriptors) {
    rlimit none{};
    getrlimit(RLIMIT_NOFILE, &none);
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &none);
  }
  execv(program_command[0], program_command);
  _exit(127);
}

}  // namespace

[[noreturn]] void run_shell(char** program_command, Handover handover, ShellEnds ends) {
  const int terminal = ends.terminal;
  // While the shell or its job held a reader, the program would get no EPIPE after the test closed
  // its own.
  close(ends.output_reader);
  setsid();
  // A terminal can control only one session, so it is otherwise left free for the job to claim.
  if (!handover.leads_its_session) {
    ioctl(terminal, TIOCSCTTY, 0);
  }
  // A shell takes the terminal back from the background.
  static_cast<void>(signal(SIGTTOU, SIG_IGN));
  const pid_t job = fork();
  if (job == 0) {
    run_program(program_command, handover, ends);
  }
  // A job of its own session leads its own process group already.
  if (!leads_a_session(handover)) {
    setpgid(job, job);
    tcsetpgrp(terminal, job);
  }
  if (write(ends.events, &job, sizeof job) != sizeof job) {
    _exit(1);
  }
  JobEvent event{};
  rusage usage{};
  while (wait4(job, &event.status, WUNTRACED, &usage) == job) {
    // As a shell does, the terminal is taken back before the stop is told.
    if (WIFSTOPPED(event.status)) {
      tcsetpgrp(terminal, getpgrp());
    }
    const auto seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    // For example, 1 s and 250'000 us of user time with 30'000 us of system time give 1'280'000.
    event.cpu_us = seconds * 1'000'000 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    if (write(ends.events, &event, sizeof event) != sizeof event) {
      _exit(1);
    }
    if (!WIFSTOPPED(event.status)) {
      _exit(0);
    }
    char command = 0;
    if (read(ends.commands, &command, 1) != 1) {
      _exit(1);
    }
    if (command == resume_in_foreground) {
      tcsetpgrp(terminal, job);
    }
    // On keep_waiting no SIGCONT is sent from here, and the loop waits for a change that something
    // else causes.
    if (command != keep_waiting) {
      kill(-job, SIGCONT);
    }
  }
  _exit(1);
}

}  // namespace terminal
