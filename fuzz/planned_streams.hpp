#pragma once

// Standard input and output in memory, which behave as a fuzz input plans: where each read of the
// input is cut, whether it is ready, comes soon or fails, and which write of the output fails.

#include "text/text_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>

// A fuzz input that begins with a NUL byte carries a plan: its next byte is the plan's length,
// and the plan's bytes follow, then the input. Any other is all input, read three bytes a read,
// always ready, and nothing fails, as the seeds of the end-to-end table were written for.
struct StreamPlan {
  // The output's byte: its low four bits name the write that fails, from 1 (0 for none); bit 4
  // fails the close.
  std::uint8_t output = 0;
  // A byte for each read of the input in turn: its low three bits are how many bytes it gives at
  // most, less one; bit 3 makes it not ready before it is made, bit 4 ready after a moment
  // then, and bit 5 makes it fail. Reads past the plan are as those of an input without one.
  std::string_view reads;
  std::string_view input;

  static constexpr std::uint8_t not_ready = 0x08;
  static constexpr std::uint8_t soon = 0x10;
  static constexpr std::uint8_t fails = 0x20;
  static constexpr std::uint8_t default_read = 2;

  static StreamPlan of(std::string_view fuzz_input) {
    if (fuzz_input.size() < 2 || fuzz_input.front() != '\0') {
      return {0, {}, fuzz_input};
    }
    const std::string_view plan = fuzz_input.substr(2, static_cast<std::uint8_t>(fuzz_input[1]));
    const std::string_view input = fuzz_input.substr(2 + plan.size());
    if (plan.empty()) {
      return {0, {}, input};
    }
    return {static_cast<std::uint8_t>(plan.front()), plan.substr(1), input};
  }

  [[nodiscard]] unsigned failing_write() const { return output & 0x0fU; }
  [[nodiscard]] bool close_fails() const { return (output & 0x10U) != 0; }
  [[nodiscard]] bool fails_output() const { return failing_write() != 0 || close_fails(); }
  // Whether a read may have waited in vain, so that a quote stopped for want of input.
  [[nodiscard]] bool may_leave_a_value_unready() const {
    return std::any_of(reads.begin(), reads.end(), [](char step) {
      return (static_cast<std::uint8_t>(step) & (not_ready | soon)) == not_ready;
    });
  }
  [[nodiscard]] StreamPlan without_output_failures() const { return {0, reads, input}; }
};

// Standard output in memory. As the host's buffer does, it takes nothing more once a write (each
// flush of what is pending) has failed, and tells an input/output error.
class PlannedOutput final : public std::streambuf {
 public:
  explicit PlannedOutput(unsigned failing_write) : failing_write_(failing_write) {}

  [[nodiscard]] const std::string& written() const { return written_; }
  [[nodiscard]] std::error_code error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      pending_ += traits_type::to_char_type(c);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    if (!error_ && !pending_.empty()) {
      if (++writes_ == failing_write_) {
        error_ = std::error_code(EIO, std::generic_category());
      } else {
        written_ += pending_;
      }
    }
    pending_.clear();
    return error_ ? -1 : 0;
  }

 private:
  unsigned failing_write_;
  unsigned writes_ = 0;
  std::string pending_;
  std::string written_;
  std::error_code error_;
};

// Standard input in memory, read as the plan says. Where a read fails, it keeps what the output
// held then: the prompts of the value being read.
class PlannedInput final : public TextInput {
 public:
  PlannedInput(const StreamPlan& plan, const PlannedOutput& output)
      : TextInput(TextDecoder::ControlZ::character),
        bytes_(plan.input),
        reads_(plan.reads),
        output_(output) {}

  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] const std::string& written_when_failed() const { return written_when_failed_; }

 protected:
  std::size_t read_bytes(char* data, std::size_t size, std::error_code& error) override {
    const std::uint8_t step = next_step();
    if (!reads_.empty()) {
      reads_.remove_prefix(1);
    }
    if ((step & StreamPlan::fails) != 0) {
      failed_ = true;
      written_when_failed_ = output_.written();
      error = std::error_code(EIO, std::generic_category());
      return 0;
    }
    const std::size_t got = bytes_.copy(data, std::min<std::size_t>(size, (step & 0x07U) + 1U));
    bytes_.remove_prefix(got);
    return got;
  }

  bool can_read_at_once() override { return (next_step() & StreamPlan::not_ready) == 0; }

  bool can_read_soon() override { return (next_step() & StreamPlan::soon) != 0; }

 private:
  [[nodiscard]] std::uint8_t next_step() const {
    return reads_.empty() ? StreamPlan::default_read : static_cast<std::uint8_t>(reads_.front());
  }

  std::string_view bytes_;
  std::string_view reads_;
  const PlannedOutput& output_;
  bool failed_ = false;
  std::string written_when_failed_;
};
