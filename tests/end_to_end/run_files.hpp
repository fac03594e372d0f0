#pragma once

#include "case.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace end_to_end {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The files of one run: its input, written first, and what it writes; gone once it is over.
// Named for the test's process, so that rows run side by side in one folder.
class RunFiles {
 public:
  RunFiles(std::string_view input, int process) : stem("end-to-end-" + std::to_string(process)) {
    std::ofstream(in, std::ios::binary) << input;
  }
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  ~RunFiles() {
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
  }

  Outcome outcome(int status) const { return {read_file(out), read_file(err), {}, status}; }

  const std::string stem;
  const std::filesystem::path in = stem + ".in";
  const std::filesystem::path out = stem + ".out";
  const std::filesystem::path err = stem + ".err";
};

}  // namespace end_to_end
