// Feeds arbitrary bytes to the program as its standard input, decoded as the host decodes it,
// and checks the whole contract of one run: either the full dialogue with a well-formed result and
// status 0, or the prompts up to the value that failed, exactly one error line naming it, and
// status 1. A plan at the start of the bytes (planned_streams.hpp) may cut the reads, leave them
// not ready or fail one, and fail a write or the close: a failed read names the value being read,
// and lost output changes nothing but where the output stops, with its one line and status 2.

#include "in_process_host.hpp"
#include "memory_input.hpp"
#include "planned_streams.hpp"
#include "utf8_grammar.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

int distance_main();

namespace {

// What the dialogue has written when it reads each value.
constexpr std::string_view first_x = "Enter a coordinate set\nx: ";
constexpr std::string_view first_y = "Enter a coordinate set\nx: y: ";
constexpr std::string_view second_x = "Enter a coordinate set\nx: y: Enter a coordinate set\nx: ";
constexpr std::string_view second_y =
    "Enter a coordinate set\nx: y: Enter a coordinate set\nx: y: ";

// The in-process host's pause, after the dialogue or its error line.
constexpr std::string_view pause_line = "(pause)\n";

// What one run wrote to its standard output and error.
struct Written {
  std::string out;
  std::string err;
};

[[noreturn]] void broken(const char* what, const Written& written) {
  static_cast<void>(std::fprintf(stderr,
                                 "fuzz/dialogue_fuzzer.cpp: contract broken: %s\nstdout: [%s]\n"
                                 "stderr: [%s]\n",
                                 what, written.out.c_str(), written.err.c_str()));
  std::abort();
}

bool is_full_dialogue(const std::string& out) {
  static const std::regex result(
      R"(The distance between the two points is: [0-9]+\.[0-9]{2}\n\(pause\)\n)");
  return out.starts_with(second_y) &&
         std::regex_match(out.begin() + static_cast<std::ptrdiff_t>(second_y.size()), out.end(),
                          result);
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length of the character that text begins with: a whole UTF-8 sequence, or one byte.
std::size_t character_length(std::string_view text) {
  static const std::wregex character(utf8_character_beyond_ascii());
  std::wstring widened;
  for (const char c : text.substr(0, 4)) {
    widened += static_cast<wchar_t>(static_cast<std::uint8_t>(c));
  }
  std::wsmatch match;
  if (std::regex_search(widened, match, character, std::regex_constants::match_continuous)) {
    return static_cast<std::size_t>(match.length(0));
  }
  return 1;
}

// The bytes that a quote shows, from the quote alone: each shown as itself, after a backslash
// (a quote or a backslash), or as \x and two lowercase hex digits where it is not printable.
std::optional<std::string> unquote(std::string_view shown) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string bytes;
  while (!shown.empty()) {
    const char c = shown.front();
    if (c != '\\') {
      if (c < 0x20 || c > 0x7e || c == '\'') {
        return std::nullopt;
      }
      bytes += c;
      shown.remove_prefix(1);
    } else if (shown.size() >= 2 && (shown[1] == '\\' || shown[1] == '\'')) {
      bytes += shown[1];
      shown.remove_prefix(2);
    } else if (shown.size() >= 4 && shown[1] == 'x' &&
               hex.find(shown[2]) != std::string_view::npos &&
               hex.find(shown[3]) != std::string_view::npos) {
      const auto byte = static_cast<unsigned char>(hex.find(shown[2]) * 16 + hex.find(shown[3]));
      if (byte >= 0x20 && byte <= 0x7e) {
        return std::nullopt;  // printable, so shown as itself
      }
      bytes += static_cast<char>(byte);
      shown.remove_prefix(4);
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// Whether quoted is what the error line quotes of a value in text: `'found'`, or `'found'...`
// where the value went on past the 20 characters that a quote shows. The found text stands in
// the text up to a blank or its end, and ends with a whole character; a number's starts with a
// sign or a digit. Where a read may have left the value unready, a cut quote may stop anywhere,
// and a character begun may be all it shows.
bool is_quote_of(std::string_view quoted, const std::string& text, bool number, bool unready) {
  constexpr std::size_t most_characters = 20;
  const bool cut = quoted.ends_with("'...");
  if (cut) {
    quoted.remove_suffix(3);
  }
  if (quoted.size() < 3 || !quoted.starts_with('\'') || !quoted.ends_with('\'')) {
    return false;
  }
  quoted = quoted.substr(1, quoted.size() - 2);
  const auto found = unquote(quoted);
  if (!found || std::any_of(found->begin(), found->end(), is_blank)) {
    return false;
  }
  const std::size_t sign = found->starts_with('-') || found->starts_with('+') ? 1 : 0;
  if (number && (found->size() == sign || (*found)[sign] < '0' || (*found)[sign] > '9')) {
    return false;
  }
  // Somewhere in the text the found characters stand, and then what ends them: a blank or the
  // end, or, where cut, a twenty-first character.
  for (auto at = text.find(*found); at != std::string::npos; at = text.find(*found, at + 1)) {
    const std::size_t end = at + found->size();
    std::size_t next = at;
    std::size_t characters = 0;
    for (; next < end; ++characters) {
      next += character_length(std::string_view(text).substr(next));
    }
    const bool begun_alone = unready && cut && characters == 1;
    if ((next != end && !begun_alone) || characters > most_characters) {
      continue;
    }
    const bool ends = next == text.size() || is_blank(text[next]);
    if (cut ? (!ends && characters == most_characters) || unready : ends) {
      return true;
    }
  }
  return false;
}

// The whole text that the dialogue read, decoded at once.
std::string decoded(std::string_view input) {
  MemoryInput whole(input, input.size() + 1);
  return {std::istreambuf_iterator<char>(&whole), {}};
}

// The value that the prompts written so far ask for, as an error line names it; empty where they
// ask for none.
std::string value_asked_by(std::string_view out) {
  const char* value = nullptr;
  const char* set = nullptr;
  if (out == first_x || out == first_y) {
    value = out == first_x ? "x" : "y";
    set = "first";
  } else if (out == second_x || out == second_y) {
    value = out == second_x ? "x" : "y";
    set = "second";
  } else {
    return "";
  }
  return std::string(value) + " of the " + set + " coordinate set";
}

// The one error line that may follow the prompts written so far, and then the pause, quoting
// what it found in the text where a value was there.
bool is_error_for(const Written& written, std::string_view input, bool unready) {
  std::string_view out = written.out;
  if (!out.ends_with(pause_line)) {
    return false;
  }
  out.remove_suffix(pause_line.size());
  const std::string named = value_asked_by(out);
  if (named.empty()) {
    return false;
  }
  std::string_view err = written.err;
  if (err == "error: input ended before " + named + "\n") {
    return true;
  }
  if (!err.ends_with('\n')) {
    return false;
  }
  err.remove_suffix(1);
  const std::string not_whole = "error: " + named + " is not a whole number: ";
  const std::string out_of_range =
      "error: " + named + " is out of range (-2147483648 to 2147483647): ";
  const bool number = err.starts_with(out_of_range);
  if (!number && !err.starts_with(not_whole)) {
    return false;
  }
  err.remove_prefix(number ? out_of_range.size() : not_whole.size());
  return is_quote_of(err, decoded(input), number, unready);
}

// Puts the standard streams on memory for one run, as the plan has them, and back afterwards.
// Without a plan the input comes three bytes a read, so that a mark or a character can fall
// across two.
class RedirectedStreams {
 public:
  explicit RedirectedStreams(const StreamPlan& plan)
      : out_(plan.failing_write()),
        in_(plan, out_),
        saved_in_(std::cin.rdbuf(&in_)),
        saved_out_(std::cout.rdbuf(&out_)),
        saved_err_(std::cerr.rdbuf(err_.rdbuf())) {
    tell_failures_of(&in_, &out_, plan.close_fails());
    std::cin.clear();
    std::cout.clear();
    std::cout.flags(std::ios::dec | std::ios::skipws);
    std::cout.precision(6);
  }
  RedirectedStreams(const RedirectedStreams&) = delete;
  RedirectedStreams& operator=(const RedirectedStreams&) = delete;
  ~RedirectedStreams() {
    tell_failures_of(nullptr, nullptr, false);
    std::cin.rdbuf(saved_in_);
    std::cout.rdbuf(saved_out_);
    std::cerr.rdbuf(saved_err_);
  }

  [[nodiscard]] Written written() const { return {out_.written(), err_.str()}; }
  [[nodiscard]] const PlannedInput& input() const { return in_; }

 private:
  PlannedOutput out_;
  PlannedInput in_;
  std::ostringstream err_;
  std::streambuf* saved_in_;
  std::streambuf* saved_out_;
  std::streambuf* saved_err_;
};

struct Run {
  Written written;
  int status = 0;
  bool read_failed = false;
  std::string written_when_failed;
};

Run run_dialogue(const StreamPlan& plan) {
  const RedirectedStreams streams(plan);
  Run run;
  run.status = distance_main();
  std::cout.flush();
  run.written = streams.written();
  run.read_failed = streams.input().failed();
  run.written_when_failed = streams.input().written_when_failed();
  return run;
}

std::string error_line(std::string_view message) {
  return "error: " + std::string(message) + "\n";
}

std::string io_error() {
  return std::error_code(EIO, std::generic_category()).message();
}

// A run whose output did not fail.
void check_dialogue(const Run& run, const StreamPlan& plan) {
  const Written& written = run.written;
  if (run.read_failed) {
    const std::string named = value_asked_by(run.written_when_failed);
    if (run.status != 1 || named.empty() ||
        written.out != run.written_when_failed + std::string(pause_line) ||
        written.err != error_line(named + " could not be read: " + io_error())) {
      broken("a failed read without status 1 and one line naming the value being read", written);
    }
  } else if (run.status == 0) {
    if (!is_full_dialogue(written.out) || !written.err.empty()) {
      broken("status 0 without exactly the full dialogue", written);
    }
  } else if (run.status == 1) {
    if (!is_error_for(written, plan.input, plan.may_leave_a_value_unready())) {
      broken("status 1 without exactly one matching error line", written);
    }
  } else {
    broken("an exit status other than 0 and 1", written);
  }
}

// Lost output stops the output where it was lost, and adds its line, after the error line that
// went out before it. A write planned to fail that the run never made changes nothing.
void check_lost_output(const Run& run, const Run& whole, const StreamPlan& plan) {
  const Written& written = run.written;
  if (!plan.close_fails() && run.status == whole.status && written.out == whole.written.out &&
      written.err == whole.written.err) {
    return;
  }
  const std::string lost = error_line("the output could not be written: " + io_error());
  const std::string_view before_pause(whole.written.out.data(),
                                      whole.written.out.size() - pause_line.size());
  const bool after_error_line = !whole.written.err.empty() &&
                                written.err == whole.written.err + lost &&
                                written.out.starts_with(before_pause);
  if (run.status != 2 || !whole.written.out.starts_with(written.out) ||
      (written.err != lost && !after_error_line)) {
    broken("lost output without status 2, its one line and the output up to where it was lost",
           written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const StreamPlan plan = StreamPlan::of({reinterpret_cast<const char*>(data), size});
  const Run whole = run_dialogue(plan.without_output_failures());
  check_dialogue(whole, plan);
  if (plan.fails_output()) {
    check_lost_output(run_dialogue(plan), whole, plan);
  }
  return 0;
}
