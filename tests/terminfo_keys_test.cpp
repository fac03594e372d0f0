// The keys that today's terminals send, as ncurses' descriptions of them say: an oracle that
// nobody here wrote, against the pause's idea of where a key ends.

#include "terminfo_keys.hpp"
#include "keys/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Why the bytes are not one key that the pause knows has ended at its last byte, if they are not.
std::optional<std::string> why_not_one_key(const std::string& bytes) {
  // The bytes taken so far. next_byte_of_key gets them without the byte in question, which is
  // appended only after the answer, so from there on key.size() is that byte's place counted from
  // 1. An empty string never enters the loop and passes.
  std::vector<std::uint8_t> key;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    const KeyStep step = next_byte_of_key(key, byte);
    key.push_back(byte);
    // If the third byte answers next_key, the report is "split before byte 3": that byte would
    // begin another key.
    if (step == KeyStep::next_key) {
      return "split before byte " + std::to_string(key.size());
    }
    const bool last = key.size() == bytes.size();
    // whole is accepted at the last byte alone, goes_on only at the bytes before it.
    if (step == KeyStep::whole && !last) {
      return "ended after byte " + std::to_string(key.size()) + ", the rest left behind";
    }
    if (step == KeyStep::goes_on && last) {
      return "still going on at its end, so that a byte typed soon after joins it";
    }
  }
  return std::nullopt;
}

// Spells bytes for a message: "\x1b[<" becomes "ESC [ <". There must be at least one byte, since
// pop_back takes off the space that follows the last.
std::string shown(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    // By way of uint8_t because char may be signed: 0x80 cast straight to a 32-bit unsigned would
    // widen to 0xffffff80.
    const auto byte = static_cast<unsigned>(static_cast<std::uint8_t>(c));
    if (byte == 0x1b) {
      text += "ESC ";
    } else if (byte > 0x20 && byte < 0x7f) {
      text += c;
      text += ' ';
    } else {
      // "0x20 " and its null take six of the eight chars. A space comes this way so that it is not
      // taken for a separator.
      char hex[8];
      static_cast<void>(std::snprintf(hex, sizeof hex, "0x%02x ", byte));
      text += hex;
    }
  }
  text.pop_back();
  return text;
}

TEST(TerminfoKeys, DescriptionsReadAsTheirTerminalsSendThem) {
  struct Case {
    const char* terminal;
    const char* capability;
    std::string want;
  };
  const Case cases[] = {
      {"linux", "kf1", "\x1b[[A"}, {"xterm", "kcuu1", "\x1bOA"}, {"xterm", "kUP3", "\x1b[1;3A"},
      {"linux", "kbs", "\x7f"},    {"vt100", "kbs", "\b"},       {"gnome", "kf13", "\x1bO1;2P"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " " + c.capability);
    const auto keys = described_keys(c.terminal);
    if (!keys) {
      ADD_FAILURE() << "infocmp cannot show it";
      continue;
    }
    // Stays empty if the description lacks the capability, and an empty optional never equals
    // want, so that fails too.
    std::optional<std::string> found;
    for (const auto& key : *keys) {
      if (key.capability == c.capability) {
        found = key.bytes;
      }
    }
    EXPECT_EQ(found, c.want);
  }
}

TEST(TerminfoKeys, EveryKeyBeginningWithEscapeIsOneKey) {
  // The keys of the descriptions that cannot be one key, and why.
  const std::map<std::string, const char*> not_one_key = {
      {"\x1b[<",
       "kmous: not a key but the start of a mouse report, which comes only to a program that asked "
       "for one, and whose numbers follow"},
  };
  std::set<std::string> not_one_key_seen;
  std::size_t checked = 0;
  std::size_t known = 0;
  for (const char* terminal : terminals_in_use) {
    SCOPED_TRACE(terminal);
    const auto keys = described_keys(terminal);
    if (!keys) {
      ADD_FAILURE() << "infocmp does not know it: ncurses-base and ncurses-term describe it";
      continue;
    }
    // Without this count, a description that yielded no such key would pass with nothing checked.
    std::size_t escape_keys = 0;
    for (const auto& key : *keys) {
      if (!key.bytes.starts_with('\x1b')) {
        continue;
      }
      ++escape_keys;
      const auto why = why_not_one_key(key.bytes);
      if (!why) {
        continue;
      }
      // Looked up by bytes, not by capability, so one entry serves whichever terminals list them.
      // It is reached only once why_not_one_key has objected.
      if (const auto entry = not_one_key.find(key.bytes); entry != not_one_key.end()) {
        std::cout << terminal << " " << key.capability << " (" << shown(key.bytes)
                  << ") is not one key: " << *why << "; " << entry->second << "\n";
        not_one_key_seen.insert(key.bytes);
        ++known;
        continue;
      }
      ADD_FAILURE() << terminal << " " << key.capability << " (" << shown(key.bytes)
                    << ") is not one key: " << *why;
    }
    EXPECT_GT(escape_keys, 0u) << "no key read";
    // Takes in the known exceptions too, so the second number printed at the end is part of the
    // first.
    checked += escape_keys;
  }
  for (const auto& [bytes, reason] : not_one_key) {
    EXPECT_TRUE(not_one_key_seen.contains(bytes))
        << shown(bytes) << " is one key now, or no description has it: the entry can go";
  }
  std::cout << checked << " keys of " << terminals_in_use.size() << " descriptions checked, "
            << known << " of them known not to be one key\n";
}

}  // namespace
