// Feeds arbitrary bytes to the program as its standard input, decoded as the host decodes it,
// and checks the whole contract of one run: either the full dialogue with a well-formed result and
// status 0, or the prompts up to the value that failed, exactly one error line naming it, and
// status 1.

#include "memory_input.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

int distance_main();

namespace {

// What the dialogue has written when it reads each value.
constexpr std::string_view first_x = "Enter a coordinate set\nx: ";
constexpr std::string_view first_y = "Enter a coordinate set\nx: y: ";
constexpr std::string_view second_x = "Enter a coordinate set\nx: y: Enter a coordinate set\nx: ";
constexpr std::string_view second_y =
    "Enter a coordinate set\nx: y: Enter a coordinate set\nx: y: ";

// What one run wrote to its standard output and error.
struct Written {
  std::string out;
  std::string err;
};

[[noreturn]] void broken(const char* what, const Written& written) {
  static_cast<void>(std::fprintf(stderr, "contract broken: %s\nstdout: [%s]\nstderr: [%s]\n", what,
                                 written.out.c_str(), written.err.c_str()));
  std::abort();
}

bool is_full_dialogue(const std::string& out) {
  static const std::regex result(R"(The distance between the two points is: [0-9]+\.[0-9]{2}\n)");
  return out.starts_with(second_y) &&
         std::regex_match(out.begin() + static_cast<std::ptrdiff_t>(second_y.size()), out.end(),
                          result);
}

// The one error line that may follow the prompts written so far.
bool is_error_for(const Written& written) {
  const std::string& out = written.out;
  const char* value = nullptr;
  const char* set = nullptr;
  if (out == first_x || out == first_y) {
    value = out == first_x ? "x" : "y";
    set = "first";
  } else if (out == second_x || out == second_y) {
    value = out == second_x ? "x" : "y";
    set = "second";
  } else {
    return false;
  }
  const std::string named = std::string(value) + " of the " + set + " coordinate set";
  const std::string& err = written.err;
  return err == "error: " + named + " is not a whole number\n" ||
         err == "error: " + named + " is out of range (-2147483648 to 2147483647)\n" ||
         err == "error: input ended before " + named + "\n";
}

// Puts the standard streams on memory for one run and back afterwards. The input comes a few
// bytes a read, so that a mark or a character can fall across two.
class RedirectedStreams {
 public:
  explicit RedirectedStreams(std::string_view input)
      : in_(input, 3),
        saved_in_(std::cin.rdbuf(&in_)),
        saved_out_(std::cout.rdbuf(out_.rdbuf())),
        saved_err_(std::cerr.rdbuf(err_.rdbuf())) {
    std::cin.clear();
    std::cout.clear();
    std::cout.flags(std::ios::dec | std::ios::skipws);
    std::cout.precision(6);
  }
  RedirectedStreams(const RedirectedStreams&) = delete;
  RedirectedStreams& operator=(const RedirectedStreams&) = delete;
  ~RedirectedStreams() {
    std::cin.rdbuf(saved_in_);
    std::cout.rdbuf(saved_out_);
    std::cerr.rdbuf(saved_err_);
  }

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

 private:
  MemoryInput in_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::streambuf* saved_in_;
  std::streambuf* saved_out_;
  std::streambuf* saved_err_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Written written;
  int status = 0;
  {
    RedirectedStreams streams(std::string_view(reinterpret_cast<const char*>(data), size));
    status = distance_main();
    written = {streams.out(), streams.err()};
  }
  if (status == 0) {
    if (!is_full_dialogue(written.out) || !written.err.empty()) {
      broken("status 0 without exactly the full dialogue", written);
    }
  } else if (status == 1) {
    if (!is_error_for(written)) {
      broken("status 1 without exactly one matching error line", written);
    }
  } else {
    broken("an exit status other than 0 and 1", written);
  }
  return 0;
}
