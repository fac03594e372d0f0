/*
 * Checks compute_distance against known results by their bit patterns, so that a difference in the
 * last place of a single-precision value fails. Each row is computed from both ends through
 * distance_between, and the rows lean on rounding and on the extremes of Coordinate.
 */
#include "geometry/distance.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {

// The two limits lie 4294967295 apart, more than a 32-bit integer holds, so their rows need the
// difference taken in a wider type.
constexpr Coordinate lowest = std::numeric_limits<Coordinate>::min();
constexpr Coordinate highest = std::numeric_limits<Coordinate>::max();

// Bits also tell apart what == does not, such as 0.0f and -0.0f.
std::uint32_t bits_of(Distance d) {
  return std::bit_cast<std::uint32_t>(d);
}

Distance distance_between(Coordinate x1, Coordinate y1, Coordinate x2, Coordinate y2) {
  // No distance is negative, so a call that stored nothing would fail every row.
  Distance d = -1.0f;
  compute_distance(x1, y1, x2, y2, d);
  return d;
}

TEST(ComputeDistance, IsExactToTheBitAndTheSameEitherWayRound) {
  struct Case {
    const char* name;
    Coordinate x1, y1, x2, y2;
    std::uint32_t want_bits;
  };
  // For -3, 7 and 5, -8 the differences are 8 and -15, whose squares add up to 289, the square of
  // 17. The widest difference on one axis, 4294967295, has no exact single-precision value and is
  // stored as 4294967296.
  const Case cases[] = {
      {"three-four-five", 0, 0, 3, 4, bits_of(5.0f)},
      {"identical points", 7, -7, 7, -7, bits_of(0.0f)},
      {"negative coordinates and differences", -3, 7, 5, -8, bits_of(17.0f)},
      {"single-precision root of two, 1.41421354", 1, 1, 2, 2, 0x3FB504F3},
      // The exact 99.98499887... rounds up to 99.98500061 when stored in single precision.
      {"86-51 rounds in single precision", 0, 0, 86, 51, 0x42C7F852},
      {"largest in-range differences", 0, 0, highest, highest, bits_of(3037000448.0f)},
      // Each sum of squares lies within a double's rounding of a float midpoint's square, so
      // that 80-bit x87 intermediates round the other way (2403484416, 1885092992, 778531648,
      // 706313792): these rows show that every target computes in double precision.
      {"double-precision sum decides the rounding", 0, 0, 1202304403, 2081154025,
       bits_of(2403484672.0f)},
      {"double-precision sum rounds up where x87 rounds down", 0, 0, 1294436765, 1370404791,
       bits_of(1885093120.0f)},
      {"the same difference from negative coordinates", -1000000000, -1000000000, 294436765,
       370404791, bits_of(1885093120.0f)},
      {"double-precision sum rounds down where x87 rounds up", 0, 0, 306080253, 715839616,
       bits_of(778531584.0f)},
      {"one axis nearly alone, near a midpoint", 0, 0, 7, 706313760, bits_of(706313728.0f)},
      {"x farther apart than 32 bits hold", lowest, 0, highest, 0, bits_of(4294967296.0f)},
      {"y farther apart than 32 bits hold", 0, lowest, 0, highest, bits_of(4294967296.0f)},
      {"both axes farther apart than 32 bits hold", lowest, lowest, highest, highest,
       bits_of(6074000896.0f)},
      {"lowest against zero", lowest, 0, 0, 0, bits_of(2147483648.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bits_of(distance_between(c.x1, c.y1, c.x2, c.y2)), c.want_bits);
    // Swapping the points only turns the signs of the differences, which squaring removes, so the
    // bits must not change.
    EXPECT_EQ(bits_of(distance_between(c.x2, c.y2, c.x1, c.y1)), c.want_bits);
  }
}

}  // namespace
