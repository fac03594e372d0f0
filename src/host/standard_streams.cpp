#include "host/standard_streams.hpp"

#include "host/descriptors.hpp"
#include "text/text_input.hpp"

#include <array>
#include <cstddef>
#include <iostream>
#include <streambuf>

namespace {

class StandardInput final : public TextInput {
 public:
  StandardInput()
      : TextInput(control_z_ends_text() ? TextDecoder::ControlZ::ends_input
                                        : TextDecoder::ControlZ::character) {}

 protected:
  std::size_t read_bytes(char* data, std::size_t size, std::error_code& error) override {
    return read_standard_input(data, size, error);
  }

  bool can_read_at_once() override { return standard_input_ready(); }

  bool can_read_soon() override { return standard_input_ready_soon(); }

  bool reads_are_whole() override { return standard_input_gives_typed_lines(); }
};

// After the first failed write nothing more is written: what follows could only be lost too.
class OutputBuffer final : public std::streambuf {
 public:
  using Write = std::error_code (*)(std::string_view);
  explicit OutputBuffer(Write write) : write_(write) {
    setp(data_.data(), data_.data() + data_.size());
  }
  std::error_code error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      sputc(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    if (!error_) {
      error_ = write_({pbase(), static_cast<std::size_t>(pptr() - pbase())});
    }
    setp(data_.data(), data_.data() + data_.size());
    return error_ ? -1 : 0;
  }

 private:
  Write write_;
  std::array<char, 1024> data_;  // written before it is read, so not cleared
  std::error_code error_;
};

// The runtime's own buffers go back into the streams at exit: they outlive ours, and the
// runtime's final flush still reaches them. Standard error is buffered too, so that each of its
// lines goes out in one write, whole, when the line ends.
struct StandardStreams {
  StandardInput input;
  OutputBuffer output{write_standard_output};
  OutputBuffer error{write_standard_error};
  std::streambuf* runtime_input = std::cin.rdbuf(&input);
  std::streambuf* runtime_output = std::cout.rdbuf(&output);
  std::streambuf* runtime_error = std::cerr.rdbuf(&error);

  StandardStreams() { std::cerr.unsetf(std::ios::unitbuf); }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;
  ~StandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::cin.rdbuf(runtime_input);
    std::cout.rdbuf(runtime_output);
    std::cerr.rdbuf(runtime_error);
    std::cerr.setf(std::ios::unitbuf);
  }
};

StandardStreams& standard_streams() {
  static StandardStreams streams;
  return streams;
}

}  // namespace

void attach_standard_streams() {
  standard_streams();
}

std::error_code input_error() {
  return standard_streams().input.error();
}

std::error_code output_error() {
  return standard_streams().output.error();
}

bool output_beside_typed_text() {
  return output_cursor_beside_typed_text();
}

bool error_output_beside_typed_text() {
  return error_cursor_beside_typed_text();
}

std::error_code close_standard_output() {
  std::cout.flush();
  if (const auto lost = output_error()) {
    return lost;
  }
  return close_output_descriptor();
}
