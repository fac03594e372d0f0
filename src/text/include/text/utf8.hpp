#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Where a UTF-8 character ends, as RFC 3629 has it, from its bytes alone.

// How many continuation bytes follow a lead byte; 0 for a byte that begins no longer character.
[[nodiscard]] std::size_t utf8_continuations(std::uint8_t lead);

// Whether byte continues the character whose first bytes, its lead byte and then any continuation
// bytes, are begun.
[[nodiscard]] bool continues_utf8(std::span<const std::uint8_t> begun, std::uint8_t byte);
