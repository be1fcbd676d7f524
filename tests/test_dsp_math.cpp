// The synthesizer's own exp2: rounded like a good float exp2 wherever it is evaluated, exact at
// whole powers, handing the ends of the range to the C runtime; and on glibc, bit for bit what
// glibc's exp2f gives (the Linux build's sound depends on it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/dsp_math.h"

namespace {
float fromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Every 97th float with |x| < 126 (about 23 million inputs, both signs, tiny to large).
template <typename Check>
void forSampledFloats(Check check) {
  for (std::uint64_t b = 0; b < 0x100000000ull; b += 97) {
    const float x = fromBits(std::uint32_t(b));
    if (std::fabs(x) < 126.0f) check(x);
  }
}
}  // namespace

TEST(Exp2, WithinHalfAnUlpAndASliverOfTheDoubleResult) {
  int worse = 0;
  forSampledFloats([&](float x) {
    const double exact = std::exp2(double(x));
    const float got = dsp::exp2(x);
    const double ulp = double(std::nextafter(got, std::numeric_limits<float>::infinity())) - double(got);
    // 2^-33 relative is the cubic's error bound (1.69 * 2^-34) with room for the double arithmetic.
    if (std::fabs(double(got) - exact) > 0.5 * ulp + std::ldexp(exact, -33)) ++worse;
  });
  EXPECT_EQ(worse, 0);
}

TEST(Exp2, WholePowersExactAndTheEndsFromTheRuntime) {
  for (int n = -125; n <= 125; ++n) EXPECT_EQ(dsp::exp2(float(n)), std::ldexp(1.0f, n)) << n;
  EXPECT_EQ(dsp::exp2(0.5f), float(std::sqrt(2.0)));
  for (float x : {126.0f, -126.0f, 127.5f, -149.0f, -200.0f, 200.0f}) EXPECT_EQ(dsp::exp2(x), std::exp2(x)) << x;
  EXPECT_TRUE(std::isnan(dsp::exp2(std::numeric_limits<float>::quiet_NaN())));
}

#ifdef __GLIBC__
TEST(Exp2, SameBitsAsGlibcsExp2f) {
  int differ = 0;
  forSampledFloats([&](float x) {
    const float ours = dsp::exp2(x), theirs = ::exp2f(x);
    if (std::memcmp(&ours, &theirs, sizeof ours) != 0) ++differ;
  });
  EXPECT_EQ(differ, 0);
}
#endif
