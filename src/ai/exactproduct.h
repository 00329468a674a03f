// The integer part of an integer times a double, taken from the exact product: the same on every
// computer whatever the compiler folds or the rounding mode is (n = 10, c = 0.6 gives 5, as the
// product rounded toward zero does). For |n| below 2^53; a product beyond the result's range
// gives its nearest end.
#pragma once

#include <cstdint>

int64_t TruncExactProduct64(int64_t n, double c);
int32_t TruncExactProduct(int32_t n, double c);
