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

// Whether a line written to standard output, or standard error, now would stand beside text that
// the user typed and ended with Ctrl-D, rather than begin a line of its own.
[[nodiscard]] bool output_beside_typed_text();
[[nodiscard]] bool error_output_beside_typed_text();

// Writes out what standard output still holds and closes it, for a failure that a file system
// tells only at the close (NFS, some quotas). Returns the cause of a failure, or an empty code.
[[nodiscard]] std::error_code close_standard_output();
