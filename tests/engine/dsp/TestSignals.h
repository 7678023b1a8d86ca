#pragma once

#include <random>
#include <vector>

// Repeatable white noise in [-scale, scale] for the section tests.
inline std::vector<double> noise (size_t n, unsigned seed, double scale = 1.0)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-scale, scale);
    std::vector<double> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}
