#include "host/descriptors.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <io.h>

// The runtime's descriptors are in text mode: CR LF reads as LF, and LF is written as CR LF.

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;

// The runtime counts bytes in an unsigned int.
unsigned int chunk(std::size_t size) {
  return static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX));
}

}  // namespace

std::size_t read_standard_input(char* data, std::size_t size, std::error_code& error) {
  const int got = _read(standard_input, data, chunk(size));
  if (got < 0) {
    error = {errno, std::generic_category()};
    return 0;
  }
  return static_cast<std::size_t>(got);
}

std::error_code write_standard_output(std::string_view data) {
  while (!data.empty()) {
    const int written = _write(standard_output, data.data(), chunk(data.size()));
    if (written <= 0) {
      // Nothing taken and no error named: the device is full.
      return {written < 0 ? errno : ENOSPC, std::generic_category()};
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}
