#pragma once

// Whether two sets of a terminal's modes are the same, as a user of the terminal would tell.

#include <cstring>

#include <termios.h>

namespace terminal {

inline bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace terminal
