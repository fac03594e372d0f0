#include "host/standard_streams.hpp"

#include "host/descriptors.hpp"

#include <array>
#include <cstddef>
#include <iostream>
#include <streambuf>

namespace {

// The end of input is not final (a terminal gives more after Ctrl-D); a failure is.
class InputBuffer final : public std::streambuf {
 public:
  std::error_code error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() == egptr() && !error_) {
      const std::size_t got = read_standard_input(data_.data(), data_.size(), error_);
      setg(data_.data(), data_.data(), data_.data() + got);
    }
    return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
  }

 private:
  std::array<char, 4096> data_{};
  std::error_code error_;
};

// After the first failed write nothing more is written: what follows could only be lost too.
class OutputBuffer final : public std::streambuf {
 public:
  OutputBuffer() { setp(data_.data(), data_.data() + data_.size()); }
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
      error_ = write_standard_output({pbase(), static_cast<std::size_t>(pptr() - pbase())});
    }
    setp(data_.data(), data_.data() + data_.size());
    return error_ ? -1 : 0;
  }

 private:
  std::array<char, 1024> data_{};
  std::error_code error_;
};

// The runtime's own buffers go back into the streams at exit: they outlive ours, and the
// runtime's final flush still reaches them.
struct StandardStreams {
  InputBuffer input;
  OutputBuffer output;
  std::streambuf* runtime_input = std::cin.rdbuf(&input);
  std::streambuf* runtime_output = std::cout.rdbuf(&output);

  StandardStreams() = default;
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;
  ~StandardStreams() {
    std::cout.flush();
    std::cin.rdbuf(runtime_input);
    std::cout.rdbuf(runtime_output);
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
