#include "in_process_host.hpp"

#include "host/pause.hpp"
#include "host/standard_streams.hpp"

#include <iostream>

// For builds that run the dialogue in process, on streams of memory that fail as the run's plan
// says, and where nobody is at the keyboard.

namespace {

struct Watched {
  const PlannedInput* input = nullptr;
  const PlannedOutput* output = nullptr;
  bool close_fails = false;
};

Watched& watched() {
  static Watched streams;
  return streams;
}

}  // namespace

void tell_failures_of(const PlannedInput* input, const PlannedOutput* output, bool close_fails) {
  watched() = {input, output, close_fails};
}

void attach_standard_streams() {}

std::error_code input_error() {
  return watched().input != nullptr ? watched().input->error() : std::error_code{};
}

std::error_code output_error() {
  return watched().output != nullptr ? watched().output->error() : std::error_code{};
}

bool output_beside_typed_text() {
  return false;
}

bool error_output_beside_typed_text() {
  return false;
}

std::error_code close_standard_output() {
  std::cout.flush();
  if (const auto lost = output_error()) {
    return lost;
  }
  return watched().close_fails ? std::error_code(EIO, std::generic_category()) : std::error_code{};
}

// A line of its own, which can be lost as the host's pause text can; no key is waited for.
void run_pause_command() {
  std::cout << "(pause)" << std::endl;
}
