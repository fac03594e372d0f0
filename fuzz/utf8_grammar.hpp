#pragma once

// The UTF8-chars of RFC 3629 beyond ASCII, as a regular expression over bytes widened one for one:
// the fuzzers' own reading of the standard, apart from the program's.

#include <string>

inline const std::wstring& utf8_character_beyond_ascii() {
  static const std::wstring pattern =
      LR"([\xc2-\xdf][\x80-\xbf]|\xe0[\xa0-\xbf][\x80-\xbf])"
      LR"(|[\xe1-\xec\xee\xef][\x80-\xbf]{2}|\xed[\x80-\x9f][\x80-\xbf])"
      LR"(|\xf0[\x90-\xbf][\x80-\xbf]{2}|[\xf1-\xf3][\x80-\xbf]{3}|\xf4[\x80-\x8f][\x80-\xbf]{2})";
  return pattern;
}
