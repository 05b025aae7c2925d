// Rounding shared by the engine and the program.
#pragma once

#include <cmath>

// The nearest integer, halves towards positive infinity (also for negative values), as page and
// font units are rounded wherever they become whole numbers.
inline int FXSYS_RoundHalfUp(double value) {
    return static_cast<int>(std::floor(value + 0.5));
}
