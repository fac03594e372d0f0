/*
 * Forks an interactive shell on the terminal and drives it only by typed lines, using its prompt
 * as the sign that it is ready for the next. The program is the shell's child, not the test's, so
 * its pid and its stops are found through /proc. A test reaches the pause first, then suspends and
 * resumes the job, and ends the pause last.
 */
#include "real_shell.hpp"

#include "proc.hpp"
#include "program_in_terminal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace terminal {

ShellInTerminal::ShellInTerminal(std::vector<const char*> command) {
  note_modes();
  command.push_back(nullptr);
  shell_ = fork();
  if (shell_ == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid comes first.
    // The terminal's descriptor is copied to 0, 1 and 2 before close_range drops the original.
    setsid();
    ioctl(user_side(), TIOCSCTTY, 0);
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
      dup2(user_side(), descriptor);
    }
    close_range(3, UINT_MAX, 0);
    setenv("PS1", std::string(prompt).c_str(), 1);
    execvp(command[0], const_cast<char* const*>(command.data()));
    _exit(127);
  }
  expect_shown(prompt);
}

ShellInTerminal::~ShellInTerminal() {
  kill(-shell_, SIGKILL);
  // Reaches a child that has not yet called setsid and so leads no group.
  kill(shell_, SIGKILL);
  waitpid(shell_, nullptr, 0);
}

void ShellInTerminal::run(std::string_view line) {
  type(std::string(line) + "\r");
  expect_shown(prompt);
}

void ShellInTerminal::reach_the_pause(std::string_view redirection) {
  std::string line;
  for (char** word = program; *word != nullptr; ++word) {
    // Quoted so that the shell takes blanks in a word literally: words a and b c become 'a' 'b c'.
    line += std::string(line.empty() ? "" : " ") + "'" + *word + "'";
  }
  output_shown_ = redirection.empty();
  type(line + " " + std::string(redirection) + "\r");
  const auto give_up = std::chrono::steady_clock::now() + patience;
  // The shell forks some time after Enter, so its child is polled for.
  while ((job_ = child_of(shell_)) == -1) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the shell did not start the program";
    usleep(1'000);
  }
  if (output_shown_) {
    expect_shown("x: ");
  }
  type("0 0 3 4\r");
  if (output_shown_) {
    expect_shown(pause_text);
  }
  wait_until_single_key_mode();
}

void ShellInTerminal::suspend() {
  type("\x1a");
  expect_shown("Stopped");
  expect_shown(prompt);
  expect_line_mode();
}

void ShellInTerminal::resume_in_the_background() {
  type("bg\r");
  // The shell has sent its continue once its prompt is back, so the stop seen after it is new.
  expect_shown(prompt);
  wait_until_the_job_stops();
  EXPECT_EQ(shown_since().find(pause_text), std::string::npos) << "shown in the background";
  expect_line_mode();
}

void ShellInTerminal::bring_to_the_foreground() {
  type("fg\r");
  if (output_shown_) {
    expect_shown(pause_text_again);
  }
  wait_until_single_key_mode();
}

void ShellInTerminal::end_the_pause_with_one_key() {
  type("k");
  expect_shown(prompt);
  expect_line_mode();
  type("echo status $?\r");
  // The echo of the typed line shows $? rather than 0, so this matches only the command's output.
  // A key left unread would have spoilt that command.
  expect_shown("status 0\r\n");
  expect_shown(prompt);
  expect_modes_as_before();
}

void ShellInTerminal::wait_until_the_job_stops() {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (status_of(job_).state != 'T') {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the job did not stop";
    usleep(1'000);
  }
}

bool found_on_path(const char* name) {
  const char* folders = std::getenv("PATH");
  // With PATH unset there are no folders to try, and the answer is false.
  std::istringstream path(folders != nullptr ? folders : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    if (access((folder + "/" + name).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace terminal
