#pragma once

#include <string_view>

// The text of the host's pause command, for hosts where the program carries it out itself.
inline constexpr std::string_view pause_text = "Press any key to continue . . . ";
