#pragma once

#include "keys/key_decoder.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Splits bytes into key presses as the pause reads them, the end of the bytes standing for a
// wait that ran out of patience.
inline std::vector<std::string> split_into_keys(std::string_view bytes) {
  std::vector<std::string> keys;
  std::string key;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    const std::span<const std::uint8_t> so_far(reinterpret_cast<const std::uint8_t*>(key.data()),
                                               key.size());
    KeyStep step = next_byte_of_key(so_far, byte);
    if (step == KeyStep::next_key) {
      keys.push_back(key);
      key.clear();
      step = next_byte_of_key({}, byte);
    }
    key += c;
    if (step == KeyStep::whole) {
      keys.push_back(key);
      key.clear();
    }
  }
  if (!key.empty()) {
    keys.push_back(key);
  }
  return keys;
}
