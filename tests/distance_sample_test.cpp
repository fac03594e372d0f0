// The 32-bit Windows build must compute the very bits that the 64-bit Linux build computes.
// Both run this test against the same digest, taken from the Linux build.

#include "random_pairs.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int sample_size = 1'000'000;
constexpr std::uint32_t seed = 20261222;
constexpr std::uint64_t linux_x86_64_digest = 0x66230fbed849e02f;

// FNV-1a over the distances' bit patterns, in order.
std::uint64_t digest_of_sample() {
  RandomPairs pairs(seed);
  std::uint64_t digest = 14695981039346656037u;
  for (int i = 0; i < sample_size; ++i) {
    const PairOfPoints p = pairs.next();
    Distance d = 0;
    compute_distance(p.x1, p.y1, p.x2, p.y2, d);
    const auto bits = std::bit_cast<std::uint32_t>(d);
    for (int byte = 0; byte < 4; ++byte) {
      digest = (digest ^ ((bits >> (8 * byte)) & 0xFFu)) * 1099511628211u;
    }
  }
  return digest;
}

TEST(DistanceSample, MatchesTheLinuxBuildBitForBit) {
  const std::uint64_t digest = digest_of_sample();
  std::printf("digest of %d distances: %016llx\n", sample_size,
              static_cast<unsigned long long>(digest));
  EXPECT_EQ(digest, linux_x86_64_digest);
}

}  // namespace
