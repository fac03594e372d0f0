#pragma once

#include <cstddef>
#include <string_view>
#include <system_error>

// How long the host waits for what is about to come: the bytes of one key, which can arrive this
// far apart over a slow link, and a pipe's writer that writes on or closes it.
constexpr int patience_ms = 200;

// Reads up to size bytes of standard input into data, waiting until there are some, even where
// the descriptor was left non-blocking. Returns how many were read: 0 at the end of input or on
// failure, whose cause goes into error.
std::size_t read_standard_input(char* data, std::size_t size, std::error_code& error);

// Whether a read of standard input would return at once, with bytes or at its end; false where
// that cannot be told.
bool standard_input_ready();

// Whether a read of standard input would return within a moment, as long as the pause waits for
// the rest of a key: as a pipe's writer gives it by writing on or closing the pipe. A terminal's
// or console's user is not waited for.
bool standard_input_ready_soon();

// Whether standard input is a terminal or console that gives what was typed a line at a time, or
// as far as a Ctrl-D or Ctrl-Z that ended it without a line end: what a read gave is whole, and a
// value at its end ended there.
bool standard_input_gives_typed_lines();

// Whether standard output, or standard error, is a terminal whose cursor stands right after text
// that a Ctrl-D ended there, nothing having been written to a terminal since.
bool output_cursor_beside_typed_text();
bool error_cursor_beside_typed_text();

// Whether Ctrl-Z ends the host's text, as text mode has it, or is a character like any other.
bool control_z_ends_text();

// Write all of data to standard output or standard error, waiting while it cannot take more.
// Return the cause of a failure, or an empty code.
std::error_code write_standard_output(std::string_view data);
std::error_code write_standard_error(std::string_view data);

// Closes standard output's descriptor; returns the cause of a failure, or an empty code.
std::error_code close_output_descriptor();
