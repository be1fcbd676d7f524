// The spectrum of a real signal for the tests' measurements: bins 0 to n/2 of its discrete
// Fourier transform (unscaled, as FFTW's r2c gives them). FFTW in the Linux build; in the Windows
// build, which has no FFTW, a transform of our own in double precision (radix 2, and Bluestein's
// chirp transform for other lengths). Test thread only.
#pragma once
#include <complex>
#include <vector>

namespace testfft {

std::vector<std::complex<float>> realSpectrum(const std::vector<float>& x);

}  // namespace testfft
