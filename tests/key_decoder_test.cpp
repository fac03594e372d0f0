/*
 * Checks where one key press ends and the next begins in a run of terminal input bytes: control
 * sequences, SS3 keys, Alt combinations, UTF-8 characters and malformed bytes. Each row of the
 * table goes through split_into_keys, which hands next_byte_of_key one byte at a time with the
 * bytes gathered so far, and cuts the run where the answer says so. The resulting list must equal
 * the row's own. Rows share no state, so their order does not matter.
 */
#include "key_splitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The wanted keys of a row, joined in order, must give its bytes again: split_into_keys puts each
// byte into exactly one key, so a row that drops or repeats one cannot pass.
struct Case {
  // Only shown when a row fails, so spaces and commas are fine here, unlike in the name of a
  // parameterized test.
  const char* name;
  // Built from a literal, so it would stop at a zero byte. A \x escape also takes in every hex
  // digit after it, so the next plain character must not be one; the l in "\xe9ls" is not.
  std::string bytes;  // as typed, the end standing for no more coming in time
  // A key may end by its own last byte, by a byte that cannot belong to it, or with the input; the
  // list does not tell which. For E2 82 l, the l cannot continue the character, so E2 82 is pushed
  // and l is decoded again as the first byte of a new key.
  std::vector<std::string> want_keys;
};

// Many rows end in an extra l: it must come out as a key of its own, which shows that the key
// before it took no byte too many.
TEST(KeyDecoder, EndsEachKeyWhereItsBytesSay) {
  // Fills a key to its limit of 18 bytes: Escape, [ or O, and sixteen parameters. The byte after
  // that starts a new key even if it would have been a valid final byte. Alt's extra Escape counts
  // too, so only fifteen parameters fit there and the sixteenth stands alone.
  const std::string sixteen_parameters(16, '1');
  // Limits are tested from both sides. After E0 the second byte A0 is accepted and 9F is not;
  // after ED, 9F is and A0 is not; after F0, 90 is and 8F is not; after F4, 8F is and 90 is not. A
  // refused byte leaves the lead byte as a key alone. A dollar ends a control sequence only
  // straight after a parameter; otherwise it is an intermediate, and the sequence goes on to its
  // final byte.
  const Case cases[] = {
      {"a letter", "kl", {"k", "l"}},
      {"Enter", "\n\n", {"\n", "\n"}},
      {"Escape alone", "\x1b", {"\x1b"}},
      {"an arrow key", "\x1b[Al", {"\x1b[A", "l"}},
      {"a function key", "\x1b[15~l", {"\x1b[15~", "l"}},
      {"a function key with a modifier", "\x1b[20;2~l", {"\x1b[20;2~", "l"}},
      {"parameters, then an intermediate", "\x1b[1 ql", {"\x1b[1 q", "l"}},
      {"a parameter after an intermediate", "\x1b[ 1q", {"\x1b[ ", "1", "q"}},
      {"the lowest parameter after the last intermediate", "\x1b[/0q", {"\x1b[/", "0", "q"}},
      {"rxvt's Shift+Home, then a letter", "\x1b[7$m", {"\x1b[7$", "m"}},
      {"rxvt's key with Shift and Ctrl's parameters", "\x1b[1;5$l", {"\x1b[1;5$", "l"}},
      {"a dollar with no parameter before it", "\x1b[$ql", {"\x1b[$q", "l"}},
      {"a dollar after an intermediate", "\x1b[1 $ql", {"\x1b[1 $q", "l"}},
      {"Alt with rxvt's Shift+Delete", "\x1b\x1b[3$l", {"\x1b\x1b[3$", "l"}},
      {"a private parameter", "\x1b[?5~l", {"\x1b[?5~", "l"}},
      {"a final byte at each end of its class", "\x1b[@\x1b[~l", {"\x1b[@", "\x1b[~", "l"}},
      {"a byte below the intermediates", "\x1b[1\x1f", {"\x1b[1", "\x1f"}},
      {"DEL after the parameters", "\x1b[1\x7f", {"\x1b[1", "\x7f"}},
      {"a control sequence ended early", "\x1b[1\x01", {"\x1b[1", "\x01"}},
      {"a control sequence cut off", "\x1b[1", {"\x1b[1"}},
      {"a control sequence at the length limit",
       "\x1b[" + sixteen_parameters + "A",
       {"\x1b[" + sixteen_parameters, "A"}},
      {"an arrow key in application mode", "\x1bOAl", {"\x1bOA", "l"}},
      {"an SS3 key with a modifier", "\x1bO2Pl", {"\x1bO2P", "l"}},
      {"an SS3 key with parameters", "\x1bO1;2Pl", {"\x1bO1;2P", "l"}},
      {"an SS3 key with a parameter, then each end of the final bytes",
       "\x1bO2~\x1bO2@l",
       {"\x1bO2~", "\x1bO2@", "l"}},
      {"an SS3 key with each end of the parameter bytes", "\x1bO0?Pl", {"\x1bO0?P", "l"}},
      {"an SS3 key's one byte below the parameters", "\x1bO/Pl", {"\x1bO/", "P", "l"}},
      {"an SS3 key's one byte DEL", "\x1bO\x7fl", {"\x1bO\x7f", "l"}},
      {"an SS3 key's parameters ended early", "\x1bO1\x01", {"\x1bO1", "\x01"}},
      {"DEL after an SS3 key's parameters", "\x1bO2\x7f", {"\x1bO2", "\x7f"}},
      {"an SS3 key cut off", "\x1bO1", {"\x1bO1"}},
      {"an SS3 key at the length limit",
       "\x1bO" + sixteen_parameters + "P",
       {"\x1bO" + sixteen_parameters, "P"}},
      {"a Linux console function key", "\x1b[[Al", {"\x1b[[A", "l"}},
      {"a Linux console function key that is a parameter byte", "\x1b[[1l", {"\x1b[[1", "l"}},
      {"a Linux console function key cut off", "\x1b[[", {"\x1b[["}},
      {"Alt with a letter", "\x1bxl", {"\x1bx", "l"}},
      {"Alt with Escape", "\x1b\x1bl", {"\x1b\x1b", "l"}},
      {"Alt with Escape, nothing after", "\x1b\x1b", {"\x1b\x1b"}},
      {"Alt with an arrow key", "\x1b\x1b[Al", {"\x1b\x1b[A", "l"}},
      {"Alt with a function key", "\x1b\x1b[5~l", {"\x1b\x1b[5~", "l"}},
      {"Alt with an arrow key in application mode", "\x1b\x1bOAl", {"\x1b\x1bOA", "l"}},
      {"Alt with a Linux console function key", "\x1b\x1b[[Al", {"\x1b\x1b[[A", "l"}},
      {"Alt with a control sequence at the length limit",
       "\x1b\x1b[" + sixteen_parameters,
       {"\x1b\x1b[" + sixteen_parameters.substr(1), "1"}},
      {"Alt with a two-byte character", "\x1b\xc3\xa9l", {"\x1b\xc3\xa9", "l"}},
      {"Alt with a byte of ISO 8859-1", "\x1b\xe9l", {"\x1b\xe9", "l"}},
      {"Alt with a character, then a stray continuation byte",
       "\x1b\xc3\xa9\xa9",
       {"\x1b\xc3\xa9", "\xa9"}},
      {"a two-byte character", "\xc3\xa9l", {"\xc3\xa9", "l"}},
      {"U+0080 and U+07FF, the first and last two-byte characters, then a stray continuation",
       "\xc2\x80\xdf\xbf\x80",
       {"\xc2\x80", "\xdf\xbf", "\x80"}},
      {"a three-byte character", "\xe2\x82\xacl", {"\xe2\x82\xac", "l"}},
      {"U+FFFF, the last three-byte character, then a stray continuation",
       "\xef\xbf\xbf\x80",
       {"\xef\xbf\xbf", "\x80"}},
      {"a four-byte character", "\xf0\x9f\x98\x80l", {"\xf0\x9f\x98\x80", "l"}},
      {"U+10000, the first character after F0, then a stray continuation",
       "\xf0\x90\x80\x80\x80",
       {"\xf0\x90\x80\x80", "\x80"}},
      {"U+3FFFF, the last character after F0", "\xf0\xbf\xbf\xbfl", {"\xf0\xbf\xbf\xbf", "l"}},
      {"U+0800, the first character after E0", "\xe0\xa0\x80l", {"\xe0\xa0\x80", "l"}},
      {"U+0FFF, the last character after E0", "\xe0\xbf\xbfl", {"\xe0\xbf\xbf", "l"}},
      {"U+D000, the first character after ED", "\xed\x80\x80l", {"\xed\x80\x80", "l"}},
      {"the last character before the surrogates", "\xed\x9f\xbfl", {"\xed\x9f\xbf", "l"}},
      {"U+100000, the first character after F4", "\xf4\x80\x80\x80l", {"\xf4\x80\x80\x80", "l"}},
      {"the last character of all", "\xf4\x8f\xbf\xbfl", {"\xf4\x8f\xbf\xbf", "l"}},
      {"a byte of ISO 8859-1", "\xe9ls", {"\xe9", "l", "s"}},
      {"a lead byte without its continuation", "\xc3l", {"\xc3", "l"}},
      {"lead bytes, then DEL",
       "\xc3\x7f\xed\x7f\xf4\x7f",
       {"\xc3", "\x7f", "\xed", "\x7f", "\xf4", "\x7f"}},
      {"lead bytes, then a byte above the continuations",
       "\xc3\xc0\xe0\xc0\xf0\xc0",
       {"\xc3", "\xc0", "\xe0", "\xc0", "\xf0", "\xc0"}},
      {"a character cut short", "\xe2\x82l", {"\xe2\x82", "l"}},
      {"stray continuation bytes", "\xa9\xa9", {"\xa9", "\xa9"}},
      {"bytes that start no character", "\xc0\xc1\xf5\xff", {"\xc0", "\xc1", "\xf5", "\xff"}},
      {"an overlong encoding", "\xe0\x80\x80", {"\xe0", "\x80", "\x80"}},
      {"an overlong two-byte encoding", "\xc1\xbf", {"\xc1", "\xbf"}},
      {"an overlong four-byte encoding", "\xf0\x8f\xbf\xbf", {"\xf0", "\x8f", "\xbf", "\xbf"}},
      {"U+07C0 written overlong in three bytes", "\xe0\x9f\x80", {"\xe0", "\x9f", "\x80"}},
      {"a surrogate", "\xed\xa0\x80", {"\xed", "\xa0", "\x80"}},
      {"beyond the last character", "\xf4\x90\x80\x80", {"\xf4", "\x90", "\x80", "\x80"}},
      {"a byte past the last lead, then continuations",
       "\xf5\x80\x80\x80",
       {"\xf5", "\x80", "\x80", "\x80"}},
  };
  for (const auto& c : cases) {
    // Lasts for one turn of the loop, so a failure names its own row only.
    SCOPED_TRACE(c.name);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(split_into_keys(c.bytes), c.want_keys);
  }
}

}  // namespace
