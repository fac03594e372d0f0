// Splits arbitrary bytes into key presses as the pause does, and checks that the keys cover the
// bytes exactly once, none longer than the longest key; that each key fed alone is one key; and
// that no well-formed character (RFC 3629), control sequence (ECMA-48), rxvt key with Shift, SS3
// key, Linux console function key or key made of ESC and one of those is ever split.

#include "key_splitter.hpp"
#include "utf8_grammar.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool holds, const char* what, std::string_view bytes) {
  if (holds) {
    return;
  }
  static_cast<void>(std::fprintf(stderr, "contract broken: %s, in:", what));
  for (const char c : bytes) {
    static_cast<void>(
        std::fprintf(stderr, " %02x", static_cast<unsigned>(static_cast<std::uint8_t>(c))));
  }
  static_cast<void>(std::fprintf(stderr, "\n"));
  std::abort();
}

// The grammar of each, written from its standard or from the terminals that depart from it, over
// bytes widened one for one. Of two alternatives, the first that matches is taken.
const std::wregex& whole_key() {
  // A control sequence (ESC [, parameter bytes, intermediate bytes, a final byte), rxvt's ESC [,
  // parameter bytes and $, the Linux console's ESC [ [ and one byte, or an SS3 key: ESC O and one
  // byte, or parameter bytes and a final byte.
  static const std::wstring sequence =
      LR"((?:\x1b\[\[[\x00-\xff]|\x1b\[[\x30-\x3f]+\$|\x1b\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e])"
      LR"(|\x1bO(?:[\x30-\x3f]+[\x40-\x7e]|[\x00-\x2f\x40-\xff])))";
  static const std::wregex key(
      // ASCII other than ESC, or a UTF8-char beyond it
      LR"([\x00-\x1a\x1c-\x7f]|)" + utf8_character_beyond_ascii() + L"|" + sequence +
      // Alt with one of those sequences, or with Escape when no sequence follows
      LR"(|\x1b)" + sequence + LR"(|\x1b\x1b(?![\[O]))" +
      // Alt with any other character
      LR"(|\x1b(?:[\x00-\x1a\x1c-\x4e\x50-\x5a\x5c-\x7f]|)" + utf8_character_beyond_ascii() + L")");
  return key;
}

// The length of the whole key that the bytes begin with, if they begin with one.
std::optional<std::size_t> whole_key_at(std::string_view bytes) {
  std::wstring widened;
  for (const char c : bytes.substr(0, longest_key)) {
    widened += static_cast<wchar_t>(static_cast<std::uint8_t>(c));
  }
  std::wsmatch match;
  if (!std::regex_search(widened, match, whole_key(), std::regex_constants::match_continuous)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(match.length(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  for (const std::string& key : split_into_keys(bytes)) {
    check(!key.empty() && key.size() <= longest_key, "a key empty or too long", bytes);
    check(bytes.substr(at, key.size()) == key, "the keys do not cover the bytes", bytes);
    check(split_into_keys(key) == std::vector<std::string>{key}, "a key alone is not one key",
          bytes);
    if (const auto whole = whole_key_at(bytes.substr(at))) {
      check(key.size() == *whole, "a whole key split or run on", bytes);
    }
    at += key.size();
  }
  check(at == size, "the keys do not cover the bytes", bytes);
  return 0;
}
