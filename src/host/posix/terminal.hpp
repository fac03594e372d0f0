#pragma once

#include <string_view>

// Single-key mode on the terminal of standard input, for as long as one of these lives: no line
// editing, no echo, no flow control. The terminal goes back as it was found however the wait
// ends: when this is destroyed, on every signal that ends the program, and across a job-control
// stop, after which it takes single-key mode again and, where standard output is a terminal too,
// writes `shown_after_stop` there, which must outlive it. Only one may live at a time.
class SingleKeyTerminal {
 public:
  explicit SingleKeyTerminal(std::string_view shown_after_stop);
  ~SingleKeyTerminal();
  SingleKeyTerminal(const SingleKeyTerminal&) = delete;
  SingleKeyTerminal& operator=(const SingleKeyTerminal&) = delete;
  SingleKeyTerminal(SingleKeyTerminal&&) = delete;
  SingleKeyTerminal& operator=(SingleKeyTerminal&&) = delete;

  // False where standard input has no modes to set; then nothing was changed.
  [[nodiscard]] bool is_owned() const { return owned_; }

  // In the background, where the caller left SIGTTIN ignored or blocked, a read of the terminal
  // fails (EIO) instead of stopping the program. This stops it by SIGTTIN all the same, as such a
  // read would, and tells whether it was stopped and continued since: not in the foreground, nor
  // in an orphaned job, whose stop the kernel discards.
  [[nodiscard]] bool stopped_as_a_read_would() const;

 private:
  bool owned_ = false;
};
