/*
 * Checks how coordinates are read from a stream: the value, the failure reported, the text quoted
 * for it, the stream's state and what is left for the next read. The rows of each table pass
 * through a fresh stream, over MemoryInput, SlowInput or a plain string stream. result_of and
 * wanted bring the actual and the expected outcome to the same tuple, so one comparison covers the
 * failure, the text and whether it was cut. SlowInput also counts the reads that would have kept a
 * user or a pipe's reader waiting.
 */
#include "console/coordinate_reader.hpp"
#include "memory_input.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// No row's input spells this number, so a coordinate that still holds it shows that the failed
// read stored nothing. Formatted extraction would have stored zero or a limit instead.
constexpr Coordinate untouched = 12345;

// What a failed read found, as the error line shows it between its quotes.
struct Found {
  const char* shown = "";
  // True where the word went on beyond what is shown, or may still go on because its writer has
  // not ended it.
  bool cut = false;
};

// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): a row reads as the read goes
struct Case {
  const char* name;
  const char* input;
  // Empty for a row whose read must succeed; want_found then stays at its defaults, as result_of
  // gives them.
  std::optional<ReadFailure> want_failure;
  Found want_found;
  Coordinate want_value;
  const char* want_left;  // what the next read starts from
};

// A read's result as a row gives it; found is empty where the read did not fail.
std::tuple<std::optional<ReadFailure>, std::string, bool> result_of(
    const std::optional<FailedRead>& read) {
  if (!read) {
    return {std::nullopt, "", false};
  }
  // Copied into a string, so that the tuples compare the characters and not where they are stored.
  return {read->failure, std::string(read->found.shown()), read->found.cut()};
}

std::tuple<std::optional<ReadFailure>, std::string, bool> wanted(std::optional<ReadFailure> failure,
                                                                 Found found = {}) {
  return {failure, found.shown, found.cut};
}

TEST(ReadCoordinate, ReadsAsFormattedExtractionAndNamesEachFailure) {
  // The limits are tried from both sides: 2147483647 is read, 2147483648 is out of range, and so
  // is 21474836470, where one more digit follows the highest value. A failed read takes the whole
  // word up to the next whitespace, even the part too long to be shown: the row with far too many
  // digits quotes only the first of them, yet leaves nothing.
  const Case cases[] = {
      {"leading whitespace of every kind", " \t\r\n\v\f42 x", std::nullopt, {}, 42, " x"},
      {"plus sign and leading zeros", "+007", std::nullopt, {}, 7, ""},
      {"stops before a letter", "12abc", std::nullopt, {}, 12, "abc"},
      {"stops before a decimal point", "3.7", std::nullopt, {}, 3, ".7"},
      {"lowest", "-2147483648\n", std::nullopt, {}, -2147483648, "\n"},
      {"highest", "2147483647", std::nullopt, {}, 2147483647, ""},
      {"many leading zeros", "000000000000000000000000001", std::nullopt, {}, 1, ""},
      {"just above highest",
       "2147483648 5",
       ReadFailure::out_of_range,
       {"2147483648"},
       untouched,
       " 5"},
      {"just below lowest",
       "-2147483649",
       ReadFailure::out_of_range,
       {"-2147483649"},
       untouched,
       ""},
      {"highest, then a digit",
       "21474836470",
       ReadFailure::out_of_range,
       {"21474836470"},
       untouched,
       ""},
      {"lowest, then a digit",
       "-21474836480",
       ReadFailure::out_of_range,
       {"-21474836480"},
       untouched,
       ""},
      {"out of range, then letters",
       "99999999999kg\n",
       ReadFailure::out_of_range,
       {"99999999999kg"},
       untouched,
       "\n"},
      {"far too many digits",
       "99999999999999999999999999",
       ReadFailure::out_of_range,
       {"99999999999999999999", true},
       untouched,
       ""},
      {"letters up to a blank",
       "abc def",
       ReadFailure::not_a_whole_number,
       {"abc"},
       untouched,
       " def"},
      {"decimal point up to the line end",
       ".7\r\n",
       ReadFailure::not_a_whole_number,
       {".7"},
       untouched,
       "\r\n"},
      {"lone plus at the end", "+", ReadFailure::not_a_whole_number, {"+"}, untouched, ""},
      {"sign then blank", "- 5", ReadFailure::not_a_whole_number, {"-"}, untouched, " 5"},
      {"sign then letters", "-x1", ReadFailure::not_a_whole_number, {"-x1"}, untouched, ""},
      {"nothing at all", "", ReadFailure::input_ended, {}, untouched, ""},
      {"only whitespace", " \r\n\t ", ReadFailure::input_ended, {}, untouched, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view bytes(c.input);
    // One more than the length is never zero, not even for the row with empty input.
    MemoryInput input(bytes, bytes.size() + 1);
    std::istream in(&input);
    Coordinate value = untouched;
    EXPECT_EQ(result_of(read_coordinate(in, value)), wanted(c.want_failure, c.want_found));
    EXPECT_EQ(value, c.want_value);
    // The stream's own state has to agree with the returned failure, so that a caller may test
    // either.
    EXPECT_EQ(in.fail(), c.want_failure.has_value());
    in.clear();
    // The iterator takes characters straight from the buffer and skips no whitespace, so the blank
    // in " def" counts.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.want_left);
  }
}

// Each read leaves the end of input told, or not, as formatted extraction of the same text does.
TEST(ReadCoordinate, TellsTheEndOfInputAsFormattedExtractionDoes) {
  // In "3 4" the second read succeeds but meets the end while looking for another digit, so eof is
  // set without fail. In "3 4\n" the line end stops it first, and eof comes only with the third
  // read.
  for (const char* input : {"-", "99999999999", "", " \t\r\n", "3 4", "3 4\n"}) {
    SCOPED_TRACE(std::string("'") + input + "'");
    std::istringstream read_here(input);
    std::istringstream extracted(input);
    // No text holds more than two numbers, and neither stream is cleared, so the later reads also
    // compare what happens on a stream that has already failed or ended.
    for (int read = 1; read <= 3; ++read) {
      Coordinate value = 0;
      std::ignore = read_coordinate(read_here, value);
      // Only the states are compared, so this may overwrite what the other read stored.
      extracted >> value;
      EXPECT_EQ(read_here.eof(), extracted.eof()) << "read " << read;
      EXPECT_EQ(read_here.fail(), extracted.fail()) << "read " << read;
    }
  }
}

TEST(ReadCoordinate, ReadsSuccessiveValuesAndStopsAtTheEnd) {
  std::istringstream in("3 4\n-5");
  Coordinate x = 0;
  Coordinate y = 0;
  Coordinate z = 0;
  Coordinate w = untouched;
  EXPECT_EQ(read_coordinate(in, x), std::nullopt);
  EXPECT_EQ(read_coordinate(in, y), std::nullopt);
  EXPECT_EQ(read_coordinate(in, z), std::nullopt);
  // Reading -5 already ran into the end, so this read starts on a stream at its end and must still
  // name that as the cause.
  EXPECT_EQ(result_of(read_coordinate(in, w)), wanted(ReadFailure::input_ended));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(z, -5);
  EXPECT_EQ(w, untouched);
}

// Plain ASCII on every console, whatever the bytes were, and read as the host decodes them: a
// byte at a time, so that the text is found across reads.
TEST(ReadCoordinate, ShowsWhatItFoundInPlainAsciiAndWholeCharacters) {
  std::string twenty_one_e_acute;
  std::string twenty_e_acute_shown;
  std::string twenty_controls;
  std::string twenty_controls_shown;
  for (int i = 0; i < 20; ++i) {
    twenty_one_e_acute += "\xc3\xa9";
    twenty_e_acute_shown += "\\xc3\\xa9";
    twenty_controls += '\x01';
    twenty_controls_shown += "\\x01";
  }
  // The input alone gets a twenty-first character; the expected text stays at twenty, which is 40
  // bytes written as 160 characters.
  twenty_one_e_acute += "\xc3\xa9";
  struct Shown {
    const char* name;
    // A string and not a pointer, because the UTF-16 row contains zero bytes that would end a C
    // string early.
    std::string bytes;
    struct {
      std::string shown;
      bool cut = false;
    } want;
  };
  // The limit is twenty characters, not bytes: nineteen letters and a two-byte character are shown
  // whole. Bytes that form no valid character count one each, so after nineteen letters the
  // unfinished \xe2\x82 is two characters, of which only \xe2 still fits. One literal is split
  // before its "b", which would otherwise be read as another digit of the hex escape.
  const Shown cases[] = {
      {"an escape sequence", "\x1b[A\n", {"\\x1b[A"}},
      {"UTF-8", "caf\xc3\xa9 1", {"caf\\xc3\\xa9"}},
      {"UTF-16 as its UTF-8", "\xff\xfe\xe9\0x\0\n\0"s, {"\\xc3\\xa9x"}},
      {"a quote and a backslash", "it's\\n", {"it\\'s\\\\n"}},
      {"the last byte values", "\x7f\xff", {"\\x7f\\xff"}},
      {"escapes up to the limit", "\x01\x02\x03\x04\x05", {"\\x01\\x02\\x03\\x04\\x05"}},
      {"twenty characters, the last of two bytes, then a blank",
       "aaaaaaaaaaaaaaaaaaa\xc3\xa9 b",
       {"aaaaaaaaaaaaaaaaaaa\\xc3\\xa9"}},
      {"twenty characters, the last of two bytes, then more",
       "aaaaaaaaaaaaaaaaaaa\xc3\xa9"
       "b",
       {"aaaaaaaaaaaaaaaaaaa\\xc3\\xa9", true}},
      {"twenty-one of a two-byte character", twenty_one_e_acute, {twenty_e_acute_shown, true}},
      {"twenty control characters, then one more",
       twenty_controls + "\x01",
       {twenty_controls_shown, true}},
      {"a four-byte character at the twentieth",
       "aaaaaaaaaaaaaaaaaaa\xf0\x9f\x98\x80x",
       {"aaaaaaaaaaaaaaaaaaa\\xf0\\x9f\\x98\\x80", true}},
      {"a lead byte, then ASCII", "\xc3x", {"\\xc3x"}},
      {"a lead byte, then a whole character", "\xc3\xc3\xa9", {"\\xc3\\xc3\\xa9"}},
      {"an overlong encoding, a byte a character", "\xe0\x80\x80", {"\\xe0\\x80\\x80"}},
      {"a character cut off by the end", "\xe2\x82", {"\\xe2\\x82"}},
      {"a character cut off past the twentieth byte's character",
       "aaaaaaaaaaaaaaaaaaa\xe2\x82",
       {"aaaaaaaaaaaaaaaaaaa\\xe2", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryInput input(c.bytes, 1);
    std::istream in(&input);
    Coordinate value = untouched;
    // Found only points into the row's string, which outlives this statement; wanted makes its own
    // copy.
    EXPECT_EQ(result_of(read_coordinate(in, value)),
              wanted(ReadFailure::not_a_whole_number, {c.want.shown.c_str(), c.want.cut}));
  }
}

// The printable range's two ends and the bytes just beyond them.
TEST(FoundText, ShowsPrintableAsciiAsItIsAndEscapesTheRest) {
  const struct {
    char c;
    const char* want;
  } cases[] = {{' ', " "}, {'~', "~"}, {'\x1f', "\\x1f"}, {'\x7f', "\\x7f"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // Filled directly, since a blank ends the word in read_coordinate and would never be quoted
    // through it.
    FoundText found;
    EXPECT_TRUE(found.add(c.c));
    EXPECT_EQ(found.shown(), c.want);
  }
}

// Input that has given one read's bytes and can tell no more: a pipe whose writer may write on,
// or a terminal whose user ended each read, with Enter or Ctrl-D. Its reads after the first would
// wait.
class SlowInput final : public TextInput {
 public:
  SlowInput(std::vector<std::string> reads, bool typed_lines)
      : TextInput(TextDecoder::ControlZ::character),
        reads_(std::move(reads)),
        typed_lines_(typed_lines) {}
  [[nodiscard]] std::size_t waits() const { return waits_; }

 protected:
  std::size_t read_bytes(char* data, std::size_t size, std::error_code& /*error*/) override {
    // The first read fills the empty buffer and is free; any read after it counts as a wait,
    // including one that finds the end.
    if (next_ > 0) {
      ++waits_;
    }
    if (next_ == reads_.size()) {
      return 0;
    }
    // What does not fit into size is lost, so each piece must be shorter than the buffer TextInput
    // offers. An empty piece would pass for the end of input.
    return reads_[next_++].copy(data, size);
  }

  // The base class answers false to both can_read_at_once and can_read_soon, so this alone decides
  // what showmanyc returns without reading: -1, ended for now, for typed lines, or 0, unknown, for
  // a pipe.
  bool reads_are_whole() override { return typed_lines_; }

 private:
  std::vector<std::string> reads_;
  bool typed_lines_;
  std::size_t next_ = 0;
  std::size_t waits_ = 0;
};

TEST(ReadCoordinate, QuotesOnlyWhatTheInputHasAlreadyGiven) {
  // "1.5" then Enter: y fails on what is left of the line.
  const struct {
    const char* name;
    // The first piece is all that may be used; the second is there to show up in the text and in
    // waits if it is asked for.
    std::vector<std::string> reads;
    bool typed_lines;
    Found want;
  } cases[] = {
      {"the rest of the line", {"1.5kg\n", "7\n"}, true, {".5kg"}},
      {"a pipe whose writer has not ended the line", {"1.5k", "g\n"}, false, {".5k", true}},
      {"a character not yet whole", {"1.5k\xc3", "\xa9\n"}, false, {".5k", true}},
      {"a character not yet whole, all that was found",
       {"1\xc3", "\xa9\n"},
       false,
       {"\\xc3", true}},
      // Ctrl-D ended it: nothing went on.
      {"a line ended by Ctrl-D", {"1.5k", "g\n"}, true, {".5k"}},
      {"a character cut off by Ctrl-D", {"1.5k\xc3", "\xa9\n"}, true, {".5k\\xc3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlowInput input(c.reads, c.typed_lines);
    std::istream in(&input);
    Coordinate x = untouched;
    Coordinate y = untouched;
    // Takes the 1 and leaves the rest of the first piece, such as ".5kg\n", in the buffer for y.
    EXPECT_EQ(read_coordinate(in, x), std::nullopt);
    EXPECT_EQ(result_of(read_coordinate(in, y)), wanted(ReadFailure::not_a_whole_number, c.want));
    // Quoting must not ask for more input: at a terminal the error would appear only after the
    // user had typed another line.
    EXPECT_EQ(input.waits(), 0U);
  }
}

}  // namespace
