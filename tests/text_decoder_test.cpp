/*
 * Feeds byte strings through a MemoryInput wrapped in a std::istream and compares the text that
 * comes out with the text wanted. Both tables run each row with reads of one to five bytes, so
 * that marks, UTF-16 units and surrogate pairs are cut at different places. The first keeps U+001A
 * as a character, the second asks for it to end UTF-16 text, and the last test counts the bytes
 * left unread after that end.
 */
#include "memory_input.hpp"

#include <gtest/gtest.h>

#include <istream>
#include <iterator>
#include <string>

namespace {

using namespace std::string_literals;

// UTF-16 rows need the s suffix on their literals: without it, the conversion to std::string would
// stop at the first zero byte.
struct Case {
  const char* name;
  std::string bytes;
  std::string want_text;
};

// However the bytes arrive, a read at a time, the text is the same.
TEST(TextInput, ReadsTheEncodingThatAMarkAtTheStartNames) {
  const std::string little = "\xff\xfe"s;
  const std::string big = "\xfe\xff"s;
  // U+FFFD in UTF-8, wanted once for each lone surrogate or cut unit.
  const std::string replacement = "\xef\xbf\xbd";
  // An octal escape takes at most three digits, so "\0003" is a zero byte and then '3'. A hex
  // escape takes every hex digit that follows, hence the split literals. In the surrogate pair
  // row, 3d d8 00 de is D83D DE00, which gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, or f0 9f
  // 98 80.
  const Case cases[] = {
      {"no mark", "0 0\r\n3 4\n", "0 0\r\n3 4\n"},
      {"nothing", "", ""},
      {"the start of a mark, then text", "\xef\xbbx", "\xef\xbbx"},
      {"the start of a mark, then the end", "\xef\xbb", "\xef\xbb"},
      {"half a UTF-16 mark",
       "\xff"
       "0",
       "\xff"
       "0"},
      {"UTF-8's mark",
       "\xef\xbb\xbf"
       "0 0",
       "0 0"},
      {"a mark that is not at the start", "0\xef\xbb\xbf", "0\xef\xbb\xbf"},
      {"UTF-8's mark, then UTF-16's", "\xef\xbb\xbf\xff\xfe", "\xff\xfe"},
      {"UTF-16, little-endian", little + "0\0 \0-\0003\0\r\0\n\0"s, "0 -3\r\n"},
      {"UTF-16, big-endian", big + "\0000\0 \0-\0003\0\r\0\n"s, "0 -3\r\n"},
      {"UTF-16 beyond ASCII", little + "\xe9\0\xac\x20"s, "\xc3\xa9\xe2\x82\xac"},
      {"a UTF-16 surrogate pair", little + "\x3d\xd8\x00\xde"s, "\xf0\x9f\x98\x80"},
      {"a lone high surrogate", little + "\x3d\xd8x\0"s, replacement + "x"},
      {"a lone low surrogate", big + "\xde\x00\0x"s, replacement + "x"},
      {"a high surrogate at the end", little + "4\0\x3d\xd8"s, "4" + replacement},
      {"the characters beside the surrogates", little + "\xff\xd7\x00\xe0"s,
       "\xed\x9f\xbf\xee\x80\x80"},
      {"beyond the first plane", little + "\x3d\xd8\x01\xde\x40\xdb\x41\xdc"s,
       "\xf0\x9f\x98\x81\xf3\xa0\x81\x81"},
      {"surrogate pairs at each end, little-endian", little + "\x00\xd8\x00\xdc\xff\xdb\xff\xdf"s,
       "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {"surrogate pairs at each end, big-endian", big + "\xd8\x00\xdc\x00\xdb\xff\xdf\xff"s,
       "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {"lone high surrogates at each end", little + "\x00\xd8\xff\xdbx\0"s,
       replacement + replacement + "x"},
      {"lone low surrogates at each end", big + "\xdc\x00\xdf\xff\0x"s,
       replacement + replacement + "x"},
      {"UTF-8 at each length's edge",
       little + "\x7f\0\x80\0\xff\x07\x00\x08\xff\xff\x00\xd8\x00\xdc"s,
       "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80"},
      {"UTF-16 cut in the middle of a unit", little + "3\0004"s, "3" + replacement},
      {"a second mark is a character", little + little, "\xef\xbb\xbf"},
      {"U+001A is a character", little + "3\0\x1a\0004\0"s,
       "3\x1a"
       "4"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk = 1; chunk <= 5; ++chunk) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(chunk) + " byte(s) a read");
      MemoryInput input(c.bytes, chunk);
      std::istream in(&input);
      // Stream buffer iterators skip no whitespace, so spaces and line ends are compared too.
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.want_text);
    }
  }
}

// As Windows' text mode ends other text at Ctrl-Z.
TEST(TextInput, EndsUtf16TextAtControlZWhereTheHostDoes) {
  const std::string little = "\xff\xfe"s;
  const std::string big = "\xfe\xff"s;
  const Case cases[] = {
      {"little-endian", little + "3\0\x1a\0004\0"s, "3"},
      {"big-endian", big + "\0003\0\x1a\0004"s, "3"},
      {"first", little + "\x1a\0004\0"s, ""},
      {"U+011A and U+1A00 are characters", little + "\x1a\x01\0\x1a"s, "\xc4\x9a\xe1\xa8\x80"},
      {"after a lone high surrogate", little + "\x3d\xd8\x1a\0004\0"s, "\xef\xbf\xbd"},
      // The host's text mode reads it there.
      {"no mark",
       "3\x1a"
       "4",
       "3\x1a"
       "4"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk = 1; chunk <= 5; ++chunk) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(chunk) + " byte(s) a read");
      MemoryInput input(c.bytes, chunk, TextDecoder::ControlZ::ends_input);
      std::istream in(&input);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.want_text);
    }
  }
}

// Once U+001A has ended the text, nothing more is read: a pipe that its writer leaves open after it
// is waited for neither by the dialogue nor by the program's own pause, which reads on from here.
TEST(TextInput, ReadsNoFurtherOnceControlZHasEndedUtf16Text) {
  const std::string after = "4\0\n\0"s;
  // Six bytes up to and including U+001A, so only chunks that divide six avoid fetching part of
  // what follows in the same read.
  const std::string bytes = "\xff\xfe"s + "3\0\x1a\0"s + after;
  // Reads that end where U+001A does.
  for (const std::size_t chunk : {1U, 2U, 3U, 6U}) {
    SCOPED_TRACE(std::to_string(chunk) + " byte(s) a read");
    MemoryInput input(bytes, chunk, TextDecoder::ControlZ::ends_input);
    std::istream in(&input);
    EXPECT_EQ(in.get(), '3');
    // With nothing buffered, -1 is the stream buffer's word that no more will come.
    EXPECT_EQ(input.in_avail(), -1);
    EXPECT_EQ(in.get(), std::istream::traits_type::eof());
    // The failed get set eofbit and failbit; unless they are cleared, the next get would fail
    // without asking the buffer.
    in.clear();
    EXPECT_EQ(in.get(), std::istream::traits_type::eof());
    EXPECT_EQ(input.unread(), after.size());
  }
}

}  // namespace
