#pragma once

// The keys that a terminal description says its terminal sends, read from the descriptions that
// the system's ncurses installs, through its infocmp.

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The descriptions of the terminals in use today, by the names that ncurses gives them. Foot's
// full description is newer than Debian 12's ncurses, which has its keys in foot+base; WezTerm's
// is not there at all.
inline constexpr std::array terminals_in_use = {
    "linux",
    "xterm",
    "xterm-256color",
    "xterm-new",
    "xterm-direct",
    "rxvt",
    "rxvt-256color",
    "rxvt-unicode",
    "rxvt-unicode-256color",
    "screen",
    "screen-256color",
    "tmux",
    "tmux-256color",
    "konsole",
    "konsole-256color",
    "gnome",
    "gnome-256color",
    "vte",
    "vte-256color",
    "xfce",
    "terminator",
    "putty",
    "putty-256color",
    "st",
    "st-256color",
    "alacritty",
    "kitty",
    "foot+base",
    "iTerm2.app",
    "iterm2-direct",
    "mintty",
    "ms-terminal",
};

struct DescribedKey {
  std::string capability;  // its name in the description, such as kf1 or kUP3
  std::string bytes;
};

// A string capability's value with the escapes of terminfo(5) undone.
inline std::string terminfo_bytes(std::string_view value) {
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '^' && i + 1 < value.size()) {
      const char next = value[++i];
      bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
      continue;
    }
    if (c != '\\' || i + 1 == value.size()) {
      bytes += c;
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 'E':
      case 'e':
        bytes += '\x1b';
        break;
      case 'n':
      case 'l':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'b':
        bytes += '\b';
        break;
      case 'f':
        bytes += '\f';
        break;
      case 's':
        bytes += ' ';
        break;
      case '0':
      case '1':
      case '2':
      case '3': {
        // Three octal digits; a lone \0 stands for the null byte, which terminfo keeps as 0200.
        int code = 0;
        std::size_t digits = 0;
        while (digits < 3 && i < value.size() && value[i] >= '0' && value[i] <= '7') {
          code = code * 8 + (value[i] - '0');
          ++i;
          ++digits;
        }
        --i;
        bytes += static_cast<char>(digits == 1 && code == 0 ? 0200 : code);
        break;
      }
      default:  // \^, \\, \, and \: stand for themselves
        bytes += next;
        break;
    }
  }
  return bytes;
}

// The key capabilities (every string capability whose name begins with k, the extended ones
// too) of one description, with its "use" entries resolved; none if infocmp does not know it.
inline std::optional<std::vector<DescribedKey>> described_keys(const std::string& terminal) {
  const std::string command = "infocmp -x -1 -q '" + terminal + "' 2>/dev/null";
  // NOLINTNEXTLINE(cert-env33-c): the system's own infocmp, found on the PATH as a user's is
  FILE* const listing = popen(command.c_str(), "r");
  if (listing == nullptr) {
    return std::nullopt;
  }
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, listing)) > 0) {
    text.append(chunk, got);
  }
  if (pclose(listing) != 0) {
    return std::nullopt;
  }
  // One capability a line, indented and ended by a comma; the first line names the terminal.
  std::vector<DescribedKey> keys;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.starts_with('\t') || !line.ends_with(',')) {
      continue;
    }
    line = line.substr(1, line.size() - 2);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || !line.starts_with('k')) {
      continue;
    }
    keys.push_back({std::string(line.substr(0, equals)), terminfo_bytes(line.substr(equals + 1))});
  }
  return keys;
}
