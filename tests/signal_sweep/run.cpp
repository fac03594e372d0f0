/*
 * Runs a program under strace on a pseudo-terminal of its own, plays the user's part and returns
 * what was seen. The constructor builds the command line; observe() opens the terminal, forks the
 * shell and types a line, then polls until the job ends or patience runs out. The shell tells the
 * job's changes of state over one pipe and takes commands over another; the rest is read from
 * /proc and the terminal's modes. The screen's text and the marks made at stops are cut into parts
 * only after the loop.
 */
#include "run.hpp"

#include "job_shell.hpp"
#include "terminal/modes.hpp"
#include "terminal/proc.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace sweep {

namespace {

using Clock = std::chrono::steady_clock;

// Only guards against a hang.
constexpr auto patience = std::chrono::seconds(10);
// How long the user waits for a job that another job left in the background to stop or end.
constexpr auto background_patience = std::chrono::milliseconds(500);

// Longer than any stop that the shell is told of takes to be told.
constexpr auto untold_patience = std::chrono::seconds(1);

std::string differences(const termios& before, const termios& after) {
  std::string told;
  const auto tell = [&](const char* name, tcflag_t was, tcflag_t now) {
    if (was != now) {
      told += std::string(name) + " " + std::to_string(was) + " -> " + std::to_string(now) + " ";
    }
  };
  tell("c_iflag", before.c_iflag, after.c_iflag);
  tell("c_oflag", before.c_oflag, after.c_oflag);
  tell("c_cflag", before.c_cflag, after.c_cflag);
  tell("c_lflag", before.c_lflag, after.c_lflag);
  tell("VMIN", before.c_cc[VMIN], after.c_cc[VMIN]);
  tell("VTIME", before.c_cc[VTIME], after.c_cc[VTIME]);
  return told;
}

termios modes_of(int descriptor) {
  termios modes{};
  tcgetattr(descriptor, &modes);
  return modes;
}

// The kernel gives 0 for a process that nobody traces, and an unreadable file gives -1. A caller
// must test for a value above 0 before kill, where 0 and -1 mean whole sets of processes.
pid_t tracer_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("TracerPid:")) {
      return static_cast<pid_t>(std::stol(line.substr(line.find(':') + 1)));
    }
  }
  return -1;
}

int syscall_held(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  int number = -1;
  file >> number;
  return number;
}

// Every byte left in the terminal's input, also what line mode would still hold back.
std::string input_left(int descriptor) {
  const termios modes = modes_of(descriptor);
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // TCSANOW keeps the bytes already queued; TCSAFLUSH would throw away the very input to be
  // returned.
  tcsetattr(descriptor, TCSANOW, &raw);
  std::string left;
  char chunk[64];
  pollfd ready{descriptor, POLLIN, 0};
  for (ssize_t got = 0;
       poll(&ready, 1, 0) == 1 && (got = read(descriptor, chunk, sizeof chunk)) > 0;) {
    left.append(chunk, static_cast<std::size_t>(got));
  }
  tcsetattr(descriptor, TCSANOW, &modes);
  return left;
}

// The descriptors of one run; all closed at its end.
struct Ends {
  int screen = -1;
  int terminal = -1;
  int own_view = -1;  // the harness's own, opened with O_NOCTTY
  int events = -1;
  int commands = -1;
  pid_t shell = -1;
  pid_t job = -1;
  Ends() = default;
  Ends(const Ends&) = delete;
  Ends& operator=(const Ends&) = delete;
  // The shell is the harness's child and is reaped here; the job is the shell's child, so it is
  // only killed.
  ~Ends() {
    if (job > 0) {
      kill(job, SIGKILL);
    }
    if (shell > 0) {
      kill(shell, SIGKILL);
      waitpid(shell, nullptr, 0);
    }
    for (const int descriptor : {screen, terminal, own_view, events, commands}) {
      if (descriptor >= 0) {
        close(descriptor);
      }
    }
  }
};

class Run {
 public:
  // With -DD strace runs as a detached grandchild, so the pid that the shell forked becomes the
  // program itself, and waitpid tells the program's own stops and end.
  Run(const Tools& tools, const Schedule& schedule) : schedule_(schedule) {
    command_.push_back(tools.strace);
    for (const char* option : {"-DD", "-qqq", "-n"}) {
      command_.emplace_back(option);
    }
    command_.insert(command_.end(), schedule.strace_options.begin(), schedule.strace_options.end());
    // Without -o strace would write to standard error, which is the job's terminal, and its lines
    // would mix with the program's screen.
    if (std::find(command_.begin(), command_.end(), "-o") == command_.end()) {
      command_.insert(command_.end(), {"-o", "/dev/null"});
    }
    command_.insert(command_.end(), {"--", tools.program});
    // The pointers are taken only once command_ is complete, as a later insertion could move the
    // strings.
    for (std::string& word : command_) {
      argv_.push_back(word.data());
    }
    argv_.push_back(nullptr);
  }

  Observation observe() {
    if (!start()) {
      seen_.trouble = "could not start: " + std::string(std::strerror(errno));
      return seen_;
    }
    type("0 0 3 4\r");
    act_until_the_end();
    read_screen();
    split_screen();
    // Read before input_left, which switches line mode off for a while.
    const termios at_end = modes_of(ends_.own_view);
    seen_.modes_as_before_at_end = terminal::same_modes(at_end, before_);
    seen_.modes_as_taken_over_at_end = terminal::same_modes(at_end, taken_over_);
    seen_.modes_at_end = differences(before_, at_end);
    seen_.input_left = input_left(ends_.own_view);
    return seen_;
  }

 private:
  bool start() {
    if (openpty(&ends_.screen, &ends_.terminal, nullptr, nullptr, nullptr) != 0) {
      return false;
    }
    // ptsname_r, as other runs open terminals at the same time.
    std::array<char, 64> name{};
    if (ptsname_r(ends_.screen, name.data(), name.size()) != 0) {
      return false;
    }
    ends_.own_view = open(name.data(), O_RDWR | O_NOCTTY);
    // Non-blocking, so that read_screen can drain what is there and return instead of waiting for
    // more.
    fcntl(ends_.screen, F_SETFL, fcntl(ends_.screen, F_GETFL) | O_NONBLOCK);
    before_ = modes_of(ends_.own_view);
    int events[2];
    int commands[2];
    if (ends_.own_view < 0 || pipe(events) != 0 || pipe(commands) != 0) {
      return false;
    }
    ends_.shell = fork();
    if (ends_.shell == 0) {
      run_shell({argv_.data(), ends_.terminal, events[1], commands[0], schedule_.controlling});
    }
    close(events[1]);
    close(commands[0]);
    ends_.events = events[0];
    ends_.commands = commands[1];
    // The -1 keeps the destructor from closing the same number again, which another thread's run
    // may have been given by then.
    close(std::exchange(ends_.terminal, -1));
    return read(ends_.events, &ends_.job, sizeof ends_.job) == sizeof ends_.job;
  }

  void type(std::string_view keys) {
    if (write(ends_.screen, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      seen_.trouble = "could not type";
    }
  }

  void command(char byte) {
    if (write(ends_.commands, &byte, 1) != 1) {
      seen_.trouble = "the shell took no command";
    }
  }

  void read_screen() {
    char chunk[256];
    for (ssize_t got = 0; (got = read(ends_.screen, chunk, sizeof chunk)) > 0;) {
      screen_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Both signs are needed: a sleep in line mode may be a wait for a whole line, and with line mode
  // off the program may still be busy.
  bool waits_for_a_key() const {
    return (modes_of(ends_.own_view).c_lflag & ICANON) == 0 &&
           terminal::status_of(ends_.job).state == 'S';
  }

  // Once the program has taken the signal and sleeps again, or has stopped or ended.
  void wait_until_taken(int signal_number, std::uint64_t sleeps) const {
    const auto give_up = Clock::now() + patience;
    while (Clock::now() < give_up) {
      const terminal::ProcessStatus status = terminal::status_of(ends_.job);
      // A sleep alone proves nothing, as the program slept before the signal too: if the count was
      // 7 when the signal was sent, only 8 or more shows that it woke and slept again.
      const bool asleep_again = !terminal::holds(status.pending, signal_number) &&
                                status.state == 'S' && status.sleeps > sleeps;
      if (asleep_again || status.state == 't' || status.state == 'T' || status.state == 'Z' ||
          status.state == '?') {
        return;
      }
      usleep(500);
    }
  }

  // Stopped for long, outside a hold, with no word from the shell.
  bool stopped_untold() {
    const char state = terminal::status_of(ends_.job).state;
    // A scheduled hold not yet acted on is a long stop by design and doesn't count. A look that
    // finds the job running starts the second afresh.
    if ((state != 't' && state != 'T') || (schedule_.hold && !seen_.held)) {
      stopped_since_.reset();
      return false;
    }
    const auto now = Clock::now();
    if (!stopped_since_) {
      stopped_since_ = now;
    }
    if (now - *stopped_since_ < untold_patience) {
      return false;
    }
    stopped_since_.reset();
    return true;
  }

  [[nodiscard]] bool stopped_at(const Hold& hold) const {
    return terminal::status_of(ends_.job).state == 't' &&
           syscall_held(ends_.job) == hold.syscall_number;
  }

  bool held_now(const Hold& hold) {
    // The stop must be found at every look for more than 5 ms: looks at 0, 3 and 6 ms give false,
    // false, true, and one miss between them starts the count again.
    if (!stopped_at(hold)) {
      hold_seen_since_.reset();
      return false;
    }
    const auto now = Clock::now();
    if (!hold_seen_since_) {
      hold_seen_since_ = now;
    }
    // Any other stop at a call's entry lasts microseconds.
    return now - *hold_seen_since_ > std::chrono::milliseconds(5);
  }

  void act_on_hold(const Hold& hold) {
    seen_.held = true;
    if (hold.signal_number != 0) {
      kill(ends_.job, hold.signal_number);
    }
    if (hold.other_job) {
      command(other_job_takes_terminal);
      taken_over_at_ = Clock::now();
    }
    // Looked at after the signal and the command, to tell whether the job was still in the same
    // call once they were sent.
    seen_.held_through_the_act = stopped_at(hold);
  }

  // One change of the job's state, or false where it has ended.
  bool on_event(int value) {
    if (value == terminal_taken) {
      taken_over_ = modes_of(ends_.own_view);
      return true;
    }
    // Drained first, so that the mark set below lies after all that the job wrote before it
    // stopped.
    read_screen();
    if (WIFCONTINUED(value)) {
      return true;
    }
    if (WIFSTOPPED(value)) {
      // The modes must be compared before the continue is sent, since the running job may change
      // them at once.
      seen_.stops.push_back(
          {WSTOPSIG(value), terminal::same_modes(modes_of(ends_.own_view), before_), {}});
      stop_marks_.push_back(screen_.size());
      command(bring_to_foreground);
      brought_back_ = true;
      return true;
    }
    seen_.status = value;
    // The shell has reaped the job, so its pid may already belong to another process, which the
    // destructor must not kill.
    ends_.job = -1;
    return false;
  }

  void act_until_the_end() {
    const auto give_up = Clock::now() + patience;
    bool key_typed = false;
    bool first_signal_sent = schedule_.signal_at_key_wait == 0;
    while (Clock::now() < give_up) {
      // Events from the shell are drained before anything else is decided, and the 1 ms wait for
      // them paces the loop.
      pollfd event{ends_.events, POLLIN, 0};
      if (poll(&event, 1, 1) == 1) {
        int value = 0;
        if (read(ends_.events, &value, sizeof value) != sizeof value) {
          seen_.trouble = "the shell ended";
          return;
        }
        if (!on_event(value)) {
          return;
        }
        continue;
      }
      read_screen();
      if (schedule_.hold && !seen_.held && held_now(*schedule_.hold)) {
        act_on_hold(*schedule_.hold);
        continue;
      }
      if (stopped_untold()) {
        // Held by strace, which waits for nothing: without it the program goes on as it would.
        const pid_t tracer = tracer_of(ends_.job);
        if (++seen_.untold_stops == 1 && tracer > 0) {
          kill(tracer, SIGKILL);
        } else {
          command(bring_to_foreground);
        }
        continue;
      }
      // A stop told in the meantime has already brought the job back in on_event, and
      // brought_back_ then bars a second command from here.
      if (taken_over_at_ && !brought_back_ &&
          Clock::now() - *taken_over_at_ > background_patience) {
        command(bring_to_foreground);
        brought_back_ = true;
      }
      if (key_typed || !waits_for_a_key()) {
        continue;
      }
      if (!first_signal_sent) {
        // Taken before the kill; afterwards the new sleep might already be counted, and
        // wait_until_taken would wait out its patience.
        const std::uint64_t sleeps = terminal::status_of(ends_.job).sleeps;
        kill(ends_.job, schedule_.signal_at_key_wait);
        first_signal_sent = true;
        wait_until_taken(schedule_.signal_at_key_wait, sleeps);
        continue;
      }
      type(key);
      key_typed = true;
    }
    const terminal::ProcessStatus status = terminal::status_of(ends_.job);
    seen_.trouble = "neither ended nor stopped within " + std::to_string(patience.count()) +
                    " s, in state " + status.state +
                    (key_typed ? ", after the key" : ", the key never asked for") +
                    "; the screen: " + screen_;
  }

  // What came after the pause's text: up to the first stop, and after each fg.
  void split_screen() {
    // With the pause's text ending at 20, stops marked at 25 and 30 and 42 bytes in all, bytes 20
    // to 24 count as shown after the pause, 25 to 29 after the first fg and 30 to 41 after the
    // second.
    const std::size_t pause_at = screen_.find(pause_text);
    const std::size_t start =
        pause_at == std::string::npos ? screen_.size() : pause_at + std::strlen(pause_text);
    std::size_t from = start;
    for (std::size_t stop = 0; stop < stop_marks_.size(); ++stop) {
      // A stop before the end of the pause's text is moved up to start: a mark of 10 with start 20
      // gives an empty part, not a negative length.
      const std::size_t mark = std::max(stop_marks_[stop], start);
      std::string part = screen_.substr(from, mark - std::min(mark, from));
      (stop == 0 ? seen_.shown_after_pause : seen_.stops[stop - 1].shown_after_fg) = part;
      from = std::max(from, mark);
    }
    (stop_marks_.empty() ? seen_.shown_after_pause : seen_.stops.back().shown_after_fg) =
        screen_.substr(std::min(from, screen_.size()));
  }

  const Schedule& schedule_;
  std::vector<std::string> command_;
  std::vector<char*> argv_;
  Ends ends_;
  termios before_{};
  termios taken_over_{};
  Observation seen_;
  std::string screen_;
  // The length of screen_ at each stop, added together with seen_.stops, so both share their
  // indexes.
  std::vector<std::size_t> stop_marks_;
  std::optional<Clock::time_point> hold_seen_since_;
  std::optional<Clock::time_point> stopped_since_;
  std::optional<Clock::time_point> taken_over_at_;
  bool brought_back_ = false;
};

}  // namespace

Observation run(const Tools& tools, const Schedule& schedule) {
  Run one(tools, schedule);
  return one.observe();
}

}  // namespace sweep
