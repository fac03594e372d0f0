#include "program_in_terminal.hpp"

#include "proc.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {

ProgramInTerminal::ProgramInTerminal(Handover handover) {
  // Changed before the modes are noted, so that what counts as "before" is the terminal as the
  // program finds it.
  if (handover.terminal_min_zero || handover.not_canonical) {
    termios modes{};
    tcgetattr(user_side(), &modes);
    if (handover.terminal_min_zero) {
      modes.c_cc[VMIN] = 0;
    }
    if (handover.not_canonical) {
      modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    }
    tcsetattr(user_side(), TCSANOW, &modes);
  }
  note_modes();
  int events[2];
  int commands[2];
  int input[2];
  int output[2];
  output_file_ = memfd_create("output", 0);
  if (pipe(events) != 0 || pipe(commands) != 0 || pipe(input) != 0 || pipe(output) != 0 ||
      output_file_ < 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return;
  }
  shell_ = fork();
  if (shell_ == 0) {
    run_shell(program, handover,
              {user_side(), events[1], commands[0], output_file_, input[0], output[1], output[0]});
  }
  // The shell's ends must be closed here: with a write end of the events pipe still open in this
  // process, the read below would block for ever if the shell died before it sent the pid.
  close(events[1]);
  close(commands[0]);
  close(input[0]);
  close(output[1]);
  output_reader_ = output[0];
  events_ = events[0];
  commands_ = commands[1];
  input_ = input[1];
  if (read(events_, &job_, sizeof job_) != sizeof job_) {
    ADD_FAILURE() << "the shell did not start the program";
  }
}

ProgramInTerminal::~ProgramInTerminal() {
  // Once the job has ended its pid may belong to another process, so it is not signalled. The
  // checks for a positive pid matter too: kill with -1 would signal every process that the test
  // may signal.
  if (job_ > 0 && !ended_) {
    kill(job_, SIGKILL);
  }
  if (shell_ > 0) {
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }
  close(events_);
  close(commands_);
  close(input_);
  close(output_file_);
  close(output_reader_);
}

void ProgramInTerminal::feed(std::string_view data) {
  ASSERT_EQ(write(input_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

void ProgramInTerminal::leave_the_output_after(std::string_view text) {
  std::string read_so_far;
  // The text may come split over several reads, so the search runs over all that has been
  // gathered.
  while (read_so_far.find(text) == std::string::npos) {
    const std::string got = read_ready(output_reader_, patience);
    ASSERT_FALSE(got.empty()) << "never written: " << text;
    read_so_far += got;
  }
  // With -1 left behind, the destructor cannot close a descriptor that has since been given the
  // same number.
  close(std::exchange(output_reader_, -1));
}

std::string ProgramInTerminal::output_written() const {
  // The end's offset is the file's size. pread then reads from 0 without moving the offset, which
  // is shared across fork.
  std::string written(static_cast<std::size_t>(lseek(output_file_, 0, SEEK_END)), '\0');
  EXPECT_EQ(pread(output_file_, written.data(), written.size(), 0),
            static_cast<ssize_t>(written.size()));
  return written;
}

void ProgramInTerminal::reach_the_pause() {
  type("0 0 3 4\r");
  expect_shown(pause_text);
  // The text alone does not prove that the terminal has been switched, so a key typed now could
  // still meet line mode.
  wait_until_single_key_mode();
}

void ProgramInTerminal::end_the_pause_with_one_key(int want_status, std::string_view want_shown) {
  type("k");
  // The end comes first, so that the screen and the input left are compared when the program can
  // no longer touch them.
  const int status = wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), want_status);
  EXPECT_EQ(shown_since(), want_shown) << "the key was echoed or more was written";
  EXPECT_EQ(input_left(), "") << "the pause had ended before the key";
  expect_modes_as_before();
}

bool ProgramInTerminal::still_running() {
  // Looks without waiting and leaves the record unread for wait_for_change. A stop counts as no
  // longer running, as an end does.
  pollfd event{events_, POLLIN, 0};
  return poll(&event, 1, 0) == 0;
}

std::string ProgramInTerminal::waits_in() {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (status_of(job_).state != 'S') {
    EXPECT_LT(std::chrono::steady_clock::now(), give_up) << "the program never waited";
    usleep(1'000);
  }
  return wait_channel(job_);
}

void ProgramInTerminal::wait_until_signal_taken(int signal_number) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const ProcessStatus status = status_of(job_);
    const bool waits = holds(status.pending, signal_number);
    // A blocked signal stays pending, so waiting for it to go would never end; one pending but not
    // blocked is still to be taken.
    if ((!waits || holds(status.blocked, signal_number)) && status.state == 'S') {
      return;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the signal was never taken";
    usleep(1'000);
  }
}

void ProgramInTerminal::wait_until_asleep_again(std::uint64_t sleeps) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const ProcessStatus status = status_of(job_);
    // State S alone could be the old sleep. With a count of 7 taken before the signal, only 8 or
    // more shows that it has slept anew, so the count must be read first.
    if (status.sleeps > sleeps && status.state == 'S') {
      return;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the program never woke";
    usleep(1'000);
  }
}

int ProgramInTerminal::wait_for_change() {
  pollfd event{events_, POLLIN, 0};
  const int wait_ms = static_cast<int>(std::chrono::milliseconds(patience).count());
  if (poll(&event, 1, wait_ms) != 1 || read(events_, &last_, sizeof last_) != sizeof last_) {
    ADD_FAILURE() << "the program neither stopped nor ended";
    return -1;
  }
  last_at_ = std::chrono::steady_clock::now();
  // Anything but a stop is an end. After a failure above, this flag and the last record's time
  // keep their old values.
  ended_ = !WIFSTOPPED(last_.status);
  return last_.status;
}

int ProgramInTerminal::wait_for_end() {
  const int status = wait_for_change();
  EXPECT_TRUE(ended_) << "the program stopped instead of ending";
  return status;
}

void ProgramInTerminal::mark_processor_time() {
  mark_cpu_us_ = processor_time_us(job_);
  mark_at_ = std::chrono::steady_clock::now();
}

double ProgramInTerminal::processor_share() const {
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(last_at_ - mark_at_);
  // Needs a mark and then a change of state, in that order. If 30,000 of 100,000 microseconds were
  // spent on a processor, the share is 0.3.
  return static_cast<double>(last_.cpu_us - mark_cpu_us_) / static_cast<double>(wall.count());
}

void ProgramInTerminal::command_shell(char command) {
  ASSERT_EQ(write(commands_, &command, 1), 1);
}

}  // namespace terminal
