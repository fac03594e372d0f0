#include "host/pause.hpp"
#include "host/standard_streams.hpp"

// For builds that run the dialogue in process, on streams of memory that cannot fail, and where
// nobody is at the keyboard.

void attach_standard_streams() {}

std::error_code input_error() {
  return {};
}

std::error_code output_error() {
  return {};
}

bool output_beside_typed_text() {
  return false;
}

bool error_output_beside_typed_text() {
  return false;
}

std::error_code close_standard_output() {
  return {};
}

void run_pause_command() {}
