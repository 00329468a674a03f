#include "ai/exactproduct.h"

#include <cmath>
#include <limits>

int64_t TruncExactProduct64(int64_t n, double c) {
  const double x = static_cast<double>(n);
  const double p = x * c;
  if (std::isnan(p))
    return 0;
  // The rounding error of the product is exact; it tells on which side of p the true value lies.
  const double error = std::fma(x, c, -p);
  double t = std::trunc(p);
  if (t == p) {
    if (p > 0 && error < 0)
      t -= 1;
    else if (p < 0 && error > 0)
      t += 1;
  }
  constexpr double kHigh = 9223372036854775807.0, kLow = -9223372036854775808.0;
  if (t >= kHigh)
    return std::numeric_limits<int64_t>::max();
  if (t <= kLow)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

int32_t TruncExactProduct(int32_t n, double c) {
  const int64_t t = TruncExactProduct64(n, c);
  if (t > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (t < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}
