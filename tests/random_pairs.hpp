#pragma once

#include "geometry/distance.hpp"

#include <cstdint>
#include <random>

struct PairOfPoints {
  Coordinate x1, y1, x2, y2;
};

// A fixed, seeded stream of pairs over the whole coordinate range and at every scale: each
// coordinate is 32 random bits, shifted right by a count that cycles from 0 to 31.
class RandomPairs {
 public:
  explicit RandomPairs(std::uint32_t seed) : bits_(seed) {}

  PairOfPoints next() {
    const int shift = static_cast<int>(count_++ % 32);
    return {coordinate(shift), coordinate(shift), coordinate(shift), coordinate(shift)};
  }

 private:
  Coordinate coordinate(int shift) { return static_cast<Coordinate>(bits_()) >> shift; }

  std::mt19937 bits_;
  std::uint64_t count_ = 0;
};
