#include "geometry/distance.hpp"

#include <cmath>

namespace {

// 64 bits hold every difference of two coordinates, even -2147483648 against 2147483647.
double squared_difference(Coordinate from, Coordinate to) {
  const std::int64_t difference = std::int64_t{to} - std::int64_t{from};
  return std::pow(static_cast<double>(difference), 2.0);
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the coordinates' order is the interface
void compute_distance(Coordinate x1, Coordinate y1, Coordinate x2, Coordinate y2, Distance& d) {
  const double x_term = squared_difference(x1, x2);
  const double y_term = squared_difference(y1, y2);
  d = static_cast<Distance>(std::sqrt(x_term + y_term));
}
