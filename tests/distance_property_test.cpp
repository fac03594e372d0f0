#include "random_pairs.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int pair_count = 1'000'000;
constexpr std::uint32_t seed = 42;
// Up to here each square is an integer below 2 to the 53rd, which a double holds exactly.
constexpr std::int64_t exact_square_limit = 94'906'265;

std::uint32_t bits_between(Coordinate x1, Coordinate y1, Coordinate x2, Coordinate y2) {
  Distance d = -1.0f;
  compute_distance(x1, y1, x2, y2, d);
  return std::bit_cast<std::uint32_t>(d);
}

// Rounds the root of the exact integer sum of squares: one rounding of the sum, as the routine's
// double addition makes, then the root and the single-precision store.
std::uint32_t bits_from_integer_squares(std::int64_t dx, std::int64_t dy) {
  const std::int64_t sum = dx * dx + dy * dy;
  return std::bit_cast<std::uint32_t>(static_cast<Distance>(std::sqrt(static_cast<double>(sum))));
}

TEST(DistanceProperty, SymmetricAndEqualToExactIntegerSquares) {
  RandomPairs pairs(seed);
  int compared_with_integers = 0;
  for (int i = 0; i < pair_count; ++i) {
    const PairOfPoints p = pairs.next();
    const std::uint32_t forward = bits_between(p.x1, p.y1, p.x2, p.y2);
    ASSERT_EQ(forward, bits_between(p.x2, p.y2, p.x1, p.y1))
        << "(" << p.x1 << ", " << p.y1 << ") - (" << p.x2 << ", " << p.y2 << ")";

    const std::int64_t dx = std::int64_t{p.x2} - p.x1;
    const std::int64_t dy = std::int64_t{p.y2} - p.y1;
    if (std::llabs(dx) <= exact_square_limit && std::llabs(dy) <= exact_square_limit) {
      ++compared_with_integers;
      ASSERT_EQ(forward, bits_from_integer_squares(dx, dy))
          << "(" << p.x1 << ", " << p.y1 << ") - (" << p.x2 << ", " << p.y2 << ")";
    }
  }
  // Most pairs are small enough to compare; a generator that stopped making them would hide it.
  EXPECT_GT(compared_with_integers, pair_count / 2);
}

}  // namespace
