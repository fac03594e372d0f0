#pragma once

#include "text/text_decoder.hpp"

#include <array>
#include <cstddef>
#include <streambuf>
#include <system_error>

// Standard input as the text that the dialogue reads (see TextDecoder); where its bytes come
// from is the host's. The end of input is not final (a terminal gives more after Ctrl-D); a
// failure is, and so is the end that the text itself marks.
class TextInput : public std::streambuf {
 public:
  explicit TextInput(TextDecoder::ControlZ control_z) : decoder_(control_z) {}

  [[nodiscard]] std::error_code error() const { return error_; }

 protected:
  // Reads up to size bytes into data, waiting until there are some. Returns how many were read:
  // 0 at the end of input or on failure, whose cause goes into error.
  virtual std::size_t read_bytes(char* data, std::size_t size, std::error_code& error) = 0;

  // Whether read_bytes would return at once, with bytes or at the end of input; false where that
  // cannot be told.
  virtual bool can_read_at_once() { return false; }

  // Whether read_bytes would return within a moment, as a pipe's writer gives more or closes it
  // right after a write; false where that cannot be told, or nobody is waited for.
  virtual bool can_read_soon() { return false; }

  // Whether each read gives a piece that the user ended, as a terminal gives a line, or what was
  // typed up to a Ctrl-D: where nothing more is ready, the text has ended there for now.
  virtual bool reads_are_whole() { return false; }

  int_type underflow() final;
  // How much text can be had without waiting for more than a moment: reads on only while the
  // input has bytes ready, or soon; -1 where the text has ended there, at the end of the input,
  // a failure or the end of a whole read.
  std::streamsize showmanyc() final;

 private:
  static constexpr std::size_t chunk = 2048;
  TextDecoder decoder_;
  // Each is written before it is read, so neither is cleared: the start pays for no zeros.
  std::array<char, chunk> bytes_;
  std::array<char, TextDecoder::most_written(chunk)> text_;
  std::error_code error_;
};
