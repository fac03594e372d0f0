/*
 * Drives a pseudo-terminal from both ends: keys are written to and output is read from screen_,
 * while modes are read and set through user_side_. Output gathers in shown_, and each expectation
 * that is met cuts off what it matched, so the next one sees only what follows. note_modes must
 * run before expect_modes_as_before, which would otherwise compare with zeroed modes.
 */
#include "terminal.hpp"

#include "modes.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace terminal {

std::string read_ready(int descriptor, std::chrono::milliseconds wait) {
  pollfd ready{descriptor, POLLIN, 0};
  // A hang-up also makes poll return 1; the read then gives 0 or an error, and so an empty string.
  if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
    return {};
  }
  char chunk[256];
  const ssize_t got = read(descriptor, chunk, sizeof chunk);
  return got > 0 ? std::string(chunk, static_cast<std::size_t>(got)) : std::string();
}

Terminal::Terminal() {
  // Holding the user's end of the terminal open lets us read its modes at any time.
  if (openpty(&screen_, &user_side_, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
  }
}

Terminal::~Terminal() {
  close(screen_);
  close(user_side_);
}

void Terminal::note_modes() {
  ASSERT_EQ(tcgetattr(user_side_, &modes_before_), 0);
}

void Terminal::type(std::string_view keys) {
  ASSERT_EQ(write(screen_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void Terminal::expect_shown(std::string_view text) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (shown_.find(text) == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up)
        << "never shown: " << text << "\nshown: " << shown_;
    read_available(100);
  }
  // With "x: 0" gathered and "x: " awaited, "0" stays for the next expectation.
  shown_.erase(0, shown_.find(text) + text.size());
}

void Terminal::expect_screen(std::string_view text) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  // Waits for length, not content, so wrong output that is long enough fails at the comparison
  // instead of after the whole patience.
  while (shown_.size() < text.size()) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up)
        << "never shown whole: " << text << "\nshown: " << shown_;
    read_available(100);
  }
  EXPECT_EQ(shown_.substr(0, text.size()), text);
  shown_.erase(0, text.size());
}

std::string Terminal::shown_since() {
  read_available(100);
  return std::exchange(shown_, {});
}

void Terminal::read_available(int wait_ms) {
  auto wait = std::chrono::milliseconds(wait_ms);
  // Only the first read waits; the later ones take what is already there, until one comes back
  // empty.
  for (std::string got; !(got = read_ready(screen_, wait)).empty(); wait = {}) {
    shown_ += got;
  }
}

void Terminal::wait_until_single_key_mode() {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  termios now{};
  do {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the pause never took the terminal";
    usleep(10'000);
    ASSERT_EQ(tcgetattr(user_side_, &now), 0);
  } while ((now.c_lflag & ICANON) != 0);
  // Tests the same snapshot that showed ICANON off, so echo must be off by the time line mode is.
  EXPECT_EQ(now.c_lflag & ECHO, 0u) << "the key press would be echoed";
}

void Terminal::expect_line_mode() {
  termios now{};
  ASSERT_EQ(tcgetattr(user_side_, &now), 0);
  EXPECT_NE(now.c_lflag & ICANON, 0u) << "the shell was left without line mode";
  EXPECT_NE(now.c_lflag & ECHO, 0u) << "the shell was left without echo";
}

void Terminal::expect_modes_as_before() {
  termios after{};
  ASSERT_EQ(tcgetattr(user_side_, &after), 0);
  EXPECT_TRUE(same_modes(after, modes_before_)) << "the terminal was not put back";
}

std::string Terminal::input_left() {
  termios modes{};
  tcgetattr(user_side_, &modes);
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // TCSANOW leaves unread input in place, where TCSAFLUSH would discard the very bytes to be
  // returned.
  tcsetattr(user_side_, TCSANOW, &raw);
  std::string left;
  for (std::string got; !(got = read_ready(user_side_, std::chrono::milliseconds(100))).empty();) {
    left += got;
  }
  // Put back so that a later check of the modes sees what the program left, not the change made
  // here.
  tcsetattr(user_side_, TCSANOW, &modes);
  return left;
}

}  // namespace terminal
