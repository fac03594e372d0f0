#include "job_shell.hpp"

#include <climits>
#include <csignal>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace sweep {

namespace {

constexpr int ask_anyway_ms = 20;

[[noreturn]] void run_job(const ShellSetup& setup) {
  if (setup.controlling) {
    setpgid(0, 0);
    // SIGTTOU is still ignored, as the shell left it, so a background group may take the terminal.
    tcsetpgrp(setup.terminal, getpgrp());
  } else {
    setsid();
  }
  static_cast<void>(signal(SIGTTOU, SIG_DFL));
  sigset_t none{};
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    dup2(setup.terminal, descriptor);
  }
  close_range(3, UINT_MAX, 0);
  execv(setup.command[0], setup.command);
  _exit(127);
}

void tell(int events, int value) {
  if (write(events, &value, sizeof value) != sizeof value) {
    _exit(1);
  }
}

// Other runs' descriptors, which the harness's other threads hold, stay theirs.
void close_all_but(const ShellSetup& setup) {
  for (int descriptor = 3; descriptor < 1024; ++descriptor) {
    if (descriptor != setup.terminal && descriptor != setup.events &&
        descriptor != setup.commands) {
      close(descriptor);
    }
  }
}

}  // namespace

[[noreturn]] void run_shell(const ShellSetup& setup) {
  close_all_but(setup);
  setsid();
  if (setup.controlling) {
    ioctl(setup.terminal, TIOCSCTTY, 0);
  }
  static_cast<void>(signal(SIGTTOU, SIG_IGN));
  sigset_t child{};
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, nullptr);
  const int child_events = signalfd(-1, &child, 0);
  const pid_t job = fork();
  if (job == 0) {
    run_job(setup);
  }
  if (setup.controlling) {
    setpgid(job, job);
    tcsetpgrp(setup.terminal, job);
  }
  tell(setup.events, job);
  for (;;) {
    pollfd ready[2] = {{child_events, POLLIN, 0}, {setup.commands, POLLIN, 0}};
    // Under ptrace the kernel may leave a stop without its SIGCHLD: the job is asked anyway.
    if (poll(ready, 2, ask_anyway_ms) < 0) {
      _exit(1);
    }
    {
      signalfd_siginfo info{};
      if ((ready[0].revents & POLLIN) != 0 &&
          read(child_events, &info, sizeof info) != sizeof info) {
        _exit(1);
      }
      int status = 0;
      while (waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED) == job) {
        // As a shell does, the terminal is taken back before the stop is told.
        if (WIFSTOPPED(status) && setup.controlling) {
          tcsetpgrp(setup.terminal, getpgrp());
        }
        tell(setup.events, status);
      }
    }
    if ((ready[1].revents & (POLLIN | POLLHUP)) != 0) {
      char command = 0;
      // Ends once the harness has read the terminal: as the session's leader, its exit hangs
      // the terminal up.
      if (read(setup.commands, &command, 1) != 1) {
        _exit(0);
      }
      if (command == bring_to_foreground) {
        if (setup.controlling) {
          tcsetpgrp(setup.terminal, job);
        }
        kill(-job, SIGCONT);
      } else if (command == other_job_takes_terminal) {
        // The shell's own group stands for the other job.
        tcsetpgrp(setup.terminal, getpgrp());
        tell(setup.events, terminal_taken);
      }
    }
  }
}

}  // namespace sweep
