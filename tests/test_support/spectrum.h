#pragma once
// The strongest frequency of a sampled signal, found by scanning a plain discrete Fourier
// transform over a range of frequencies: an independent check of generated tones.

#include <cmath>
#include <numbers>
#include <span>

namespace tindrale::test_support {

// Magnitude of the signal's component at `hz` (sampled at `rate`).
inline double tone_magnitude(std::span<const float> samples, double rate, double hz) {
    double re = 0.0;
    double im = 0.0;
    const double w = 2.0 * std::numbers::pi * hz / rate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        re += samples[i] * std::cos(w * static_cast<double>(i));
        im -= samples[i] * std::sin(w * static_cast<double>(i));
    }
    return std::hypot(re, im) / static_cast<double>(samples.size());
}

// The frequency between `lo` and `hi` (in steps of `step`) with the largest magnitude.
inline double peak_frequency(std::span<const float> samples, double rate, double lo, double hi, double step) {
    double best_hz = lo;
    double best = -1.0;
    for (double hz = lo; hz <= hi; hz += step) {
        const double m = tone_magnitude(samples, rate, hz);
        if (m > best) {
            best = m;
            best_hz = hz;
        }
    }
    return best_hz;
}

}  // namespace tindrale::test_support
