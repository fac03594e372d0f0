#pragma once

#include "text/text_input.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

// Input from memory, for runs in process: at most `most_per_read` bytes a read, as a pipe may
// give them.
class MemoryInput final : public TextInput {
 public:
  MemoryInput(std::string_view bytes, std::size_t most_per_read,
              TextDecoder::ControlZ control_z = TextDecoder::ControlZ::character)
      : TextInput(control_z), bytes_(bytes), most_per_read_(most_per_read) {}
  [[nodiscard]] std::size_t unread() const { return bytes_.size(); }

 protected:
  std::size_t read_bytes(char* data, std::size_t size, std::error_code& /*error*/) override {
    const std::size_t got = bytes_.copy(data, std::min(size, most_per_read_));
    bytes_.remove_prefix(got);
    return got;
  }

  bool can_read_at_once() override { return true; }

 private:
  std::string_view bytes_;
  std::size_t most_per_read_;
};
