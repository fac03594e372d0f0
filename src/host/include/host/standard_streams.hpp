#pragma once

#include <system_error>

// Puts std::cin and std::cout on the host's standard input and output, so that a read or a write
// that fails is told apart from the end of input, with its cause. Called once, before either is
// used.
void attach_standard_streams();

// Why standard input stopped giving, or standard output stopped taking, bytes; empty while it
// has not.
[[nodiscard]] std::error_code input_error();
[[nodiscard]] std::error_code output_error();
