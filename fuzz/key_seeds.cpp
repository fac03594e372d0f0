// Writes the keys that the descriptions of the terminals in use today give into a folder, one
// file each, to seed the key fuzzer with what terminals send.

#include "terminfo_keys.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]));
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::set<std::string> written;
  for (const char* terminal : terminals_in_use) {
    const auto keys = described_keys(terminal);
    if (!keys) {
      static_cast<void>(std::fprintf(stderr, "infocmp does not know %s\n", terminal));
      return 1;
    }
    for (const auto& key : *keys) {
      if (!written.insert(key.bytes).second) {
        continue;
      }
      std::ofstream seed(folder / (std::string(terminal) + "-" + key.capability), std::ios::binary);
      seed << key.bytes;
      if (!seed.flush()) {
        static_cast<void>(std::fprintf(stderr, "cannot write the seeds in %s\n", argv[1]));
        return 1;
      }
    }
  }
  return 0;
}
