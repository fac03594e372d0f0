#pragma once

#include <cstdint>
#include <limits>

// A point of the plane travels as two separate coordinates, x before y.
using Coordinate = std::int32_t;

// Computed in double precision, kept and reported in single precision.
using Distance = float;
static_assert(std::numeric_limits<Distance>::is_iec559 && sizeof(Distance) == 4);

// Straight-line distance between (x1, y1) and (x2, y2), written into d.
void compute_distance(Coordinate x1, Coordinate y1, Coordinate x2, Coordinate y2, Distance& d);
