// realSpectrum over FFTW (VEXTAL_TEST_FFTW) or the transform below.
#include "support/real_spectrum.h"

#include <cmath>
#include <cstddef>

#ifdef VEXTAL_TEST_FFTW
#include <fftw3.h>
#endif

namespace testfft {
namespace {
using Complex = std::complex<double>;

#ifndef VEXTAL_TEST_FFTW
// In-place radix-2 transform of a power-of-two length; sign -1 forward, +1 inverse (unscaled).
void radix2(std::vector<Complex>& a, int sign) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = sign * 2.0 * M_PI / double(len);
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        const Complex w = std::polar(1.0, angle * double(k));
        const Complex u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// The forward transform of any length: radix 2 when it is a power of two, else Bluestein's
// (x_k * chirp convolved with the conjugate chirp, by radix-2 transforms of a padded length).
std::vector<Complex> transform(const std::vector<float>& x) {
  const std::size_t n = x.size();
  std::vector<Complex> a(x.begin(), x.end());
  if (n == 0 || (n & (n - 1)) == 0) {
    radix2(a, -1);
    return a;
  }
  std::size_t m = 1;
  while (m < 2 * n - 1) m <<= 1;
  std::vector<Complex> chirp(n), u(m), v(m);
  for (std::size_t k = 0; k < n; ++k) {
    // k^2 mod 2n keeps the angle small and exact.
    const double turns = double((k * k) % (2 * n)) / double(2 * n);
    chirp[k] = std::polar(1.0, -2.0 * M_PI * turns);
  }
  for (std::size_t k = 0; k < n; ++k) u[k] = a[k] * chirp[k];
  v[0] = std::conj(chirp[0]);
  for (std::size_t k = 1; k < n; ++k) v[k] = v[m - k] = std::conj(chirp[k]);
  radix2(u, -1);
  radix2(v, -1);
  for (std::size_t i = 0; i < m; ++i) u[i] *= v[i];
  radix2(u, +1);
  for (std::size_t k = 0; k < n; ++k) a[k] = u[k] * chirp[k] / double(m);
  return a;
}
#endif
}  // namespace

std::vector<std::complex<float>> realSpectrum(const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<std::complex<float>> bins(std::size_t(n / 2 + 1));
#ifdef VEXTAL_TEST_FFTW
  std::vector<float> in(x);
  std::vector<fftwf_complex> out(bins.size());
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = {out[k][0], out[k][1]};
#else
  const std::vector<Complex> all = transform(x);
  for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = std::complex<float>(all[k]);
#endif
  return bins;
}

}  // namespace testfft
