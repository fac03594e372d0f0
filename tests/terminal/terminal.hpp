#pragma once

// A fresh pseudo-terminal, which a test types at, reads the screen of and checks the modes of;
// and the one wait-then-read that every reader of a descriptor here shares.

#include <chrono>
#include <string>
#include <string_view>

#include <termios.h>

namespace terminal {

// Only guards against a hang; no test here measures time.
constexpr auto patience = std::chrono::seconds(10);

// What one read gives once the descriptor has something within `wait`; empty if nothing came in
// time, or at its end or an error.
std::string read_ready(int descriptor, std::chrono::milliseconds wait);

class Terminal {
 public:
  Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal();

  int user_side() const { return user_side_; }

  // The modes to compare with at the end, once the test has set the terminal up.
  void note_modes();

  void type(std::string_view keys);

  // Reads what the program shows until `text` has appeared; fails if it never does.
  void expect_shown(std::string_view text);

  // Reads what the program shows until as much as `text` has come since the last text that was
  // waited for; fails unless it is `text` exactly, every line break included.
  void expect_screen(std::string_view text);

  // What has been shown since the last text that was waited for, or since this was last asked.
  std::string shown_since();

  void read_available(int wait_ms);

  void wait_until_single_key_mode();
  void expect_line_mode();
  void expect_modes_as_before();

  // Whatever the program left unread in the terminal's input, every byte as a next program
  // that reads single keys would get it, also what line mode would still hold back.
  std::string input_left();

 private:
  int screen_ = -1;
  int user_side_ = -1;
  termios modes_before_{};
  std::string shown_;
};

}  // namespace terminal
