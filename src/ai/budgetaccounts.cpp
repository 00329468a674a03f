#include "ai/budgetaccounts.h"

#include "ai/exactproduct.h"

namespace {

// The i32 an account keeps of a 64-bit value: its low 32 bits, as the accounts' arithmetic wraps.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int64_t Part(int64_t amount, float share) { return TruncExactProduct64(amount, static_cast<double>(share)); }

} // namespace

void RedistributeAccounts(int32_t* a1, float s1, int32_t* a2, float s2, int32_t* a3, float s3, int32_t* a4) {
  const int64_t total = int64_t{*a1} + *a2 + *a3 + *a4;
  if (total == 0)
    return;
  const int64_t p1 = Part(total, s1), p2 = Part(total, s2), p3 = Part(total, s3);
  *a1 = Wrap(p1);
  *a2 = Wrap(p2);
  *a3 = Wrap(p3);
  *a4 = Wrap(total - p1 - p2 - p3);
}

void CapAccount(int32_t cap, int32_t* account, float* share, int32_t* a1, float* s1, int32_t* a2, float* s2,
                int32_t* a3, float* s3, int32_t* a4, float* s4) {
  const float others = *s1 + *s2 + *s3 + *s4;
  if (*account <= cap || !(others > 0.0f))
    return;
  const int64_t excess = int64_t{*account} - cap;
  *account = cap;
  const float whole = *share + *s1 + *s2 + *s3 + *s4;
  *share = 0.0f;
  *s1 /= others;
  *s2 /= others;
  *s3 /= others;
  *s4 /= others;
  const int64_t p1 = Part(excess, *s1), p2 = Part(excess, *s2), p3 = Part(excess, *s3);
  *a1 = Wrap(*a1 + p1);
  *a2 = Wrap(*a2 + p2);
  *a3 = Wrap(*a3 + p3);
  *a4 = Wrap(*a4 + (excess - p3 - p1 - p2));
  *s1 *= whole;
  *s2 *= whole;
  *s3 *= whole;
  *s4 *= whole;
}

void SpreadSurplus(int32_t total, int32_t* a1, float s1, int32_t* a2, float s2, int32_t* a3, float s3, int32_t* a4,
                   float s4, int32_t* a5) {
  const int64_t sum = int64_t{*a1} + *a2 + *a3 + *a4 + *a5;
  if (sum == total)
    return;
  if (sum < total) {
    const int64_t d = total - sum;
    const int64_t p1 = Part(d, s1), p2 = Part(d, s2), p3 = Part(d, s3), p4 = Part(d, s4);
    *a1 = Wrap(*a1 + p1);
    *a2 = Wrap(*a2 + p2);
    *a3 = Wrap(*a3 + p3);
    *a4 = Wrap(*a4 + p4);
    *a5 = Wrap(*a5 + (d - p1 - p2 - p3 - p4));
    return;
  }
  // The accounts hold more than the purse: each keeps its proportion of the total (the product
  // in 64 bits, the quotient toward zero). Accounts that sum to 0 or less (a negative research
  // account against the others) have no proportion: the four become 0 and a5 takes the total.
  int64_t given = 0;
  if (sum <= 0) {
    *a1 = *a2 = *a3 = *a4 = 0;
    *a5 = total;
    return;
  }
  for (int32_t* a : {a1, a2, a3, a4}) {
    const int64_t scaled = *a == 0 ? 0 : int64_t{total} * *a / sum;
    *a = Wrap(scaled);
    given += scaled;
  }
  *a5 = Wrap(int64_t{total} - given);
}

void DeductWithCarry(int32_t* amount, int32_t* deficit, int32_t n) {
  if (*amount < n) {
    *deficit = Wrap(int64_t{*deficit} - (int64_t{n} - *amount));
    *amount = 0;
    return;
  }
  *amount = Wrap(int64_t{*amount} - n);
}
