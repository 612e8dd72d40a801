#include "support/allocation/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace FftEngineTests
{
namespace
{

// juce::dsp::FFT picks the highest-ranked engine that can be created. On Linux only two are
// compiled here: its own fallback and FFTW (statically linked, ranked first). These tests
// prove that the FFTW engine is the one in use and that it computes the plain DFT.

namespace
{
std::vector<std::complex<double>> directDft (const std::vector<std::complex<float>>& input)
{
    const auto n = input.size();
    std::vector<std::complex<double>> out (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i)
        {
            // Reduced index keeps the twiddle argument small and exact.
            const auto reduced = (double) ((k * i) % n);
            sum += std::complex<double> (input[i]) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * reduced / (double) n);
        }
        out[k] = sum;
    }
    return out;
}

std::vector<std::complex<float>> randomComplex (std::size_t n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<std::complex<float>> values (n);
    for (auto& v : values)
        v = { uniform (generator), uniform (generator) };
    return values;
}

// Pointers escape through this so that no allocation in a test is optimised away.
void* volatile allocationSink = nullptr;
} // namespace

TEST (FftEngine, ComplexForwardTransformMatchesDirectDft)
{
    for (int order : { 4, 9, 11 })
    {
        const auto n = (std::size_t) 1 << order;
        juce::dsp::FFT fft (order);
        const auto input = randomComplex (n, (unsigned) order);
        std::vector<std::complex<float>> output (n);
        fft.perform (input.data(), output.data(), false);

        const auto reference = directDft (input);
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_NEAR (std::abs (std::complex<double> (output[k]) - reference[k]), 0.0, 1e-5 * std::sqrt ((double) n) * order)
                << "order " << order << " bin " << k;
    }
}

TEST (FftEngine, RealOnlyTransformLeavesTheNegativeFrequenciesUntouchedAsFftwDoes)
{
    // FFTW's real transform writes bins 0..N/2 (N + 2 floats) and, asked to skip the
    // negative frequencies, nothing beyond; the fallback engine always writes all 2N floats.
    constexpr int order = 10;
    constexpr int n = 1 << order;
    juce::dsp::FFT fft (order);
    constexpr float sentinel = 12345.0f;

    std::vector<float> data (2 * n, sentinel);
    std::vector<std::complex<float>> asComplex (n);
    std::mt19937 generator (3);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        data[(size_t) i] = uniform (generator);
        asComplex[(size_t) i] = { data[(size_t) i], 0.0f };
    }

    fft.performRealOnlyForwardTransform (data.data(), true);

    for (int i = n + 2; i < 2 * n; ++i)
        ASSERT_EQ (data[(size_t) i], sentinel) << "float " << i;

    const auto reference = directDft (asComplex);
    for (int k = 0; k <= n / 2; ++k)
    {
        const std::complex<double> bin (data[(size_t) (2 * k)], data[(size_t) (2 * k + 1)]);
        ASSERT_NEAR (std::abs (bin - reference[(size_t) k]), 0.0, 1e-3) << "bin " << k;
    }
}

TEST (FftEngine, FftwIsLinkedStaticallyNotLoaded)
{
    // No shared FFTW in the process: the engine is the one bound at link time.
    std::ifstream maps ("/proc/self/maps");
    ASSERT_TRUE (maps.is_open());
    std::string line;
    while (std::getline (maps, line))
        ASSERT_EQ (line.find ("libfftw3"), std::string::npos) << line;
}

TEST (FftEngine, ComplexOutOfPlaceTransformAllocatesNothingUpToTheLargestOrder)
{
    // The live spectrum uses this form on the audio thread, at orders 11 to 15.
    for (int order = 11; order <= 15; ++order)
    {
        const auto n = (std::size_t) 1 << order;
        juce::dsp::FFT fft (order);
        const auto input = randomComplex (n, 9);
        std::vector<std::complex<float>> output (n);

        quillfen::test::ScopedAllocationCounter allocations;
        fft.perform (input.data(), output.data(), false);
        EXPECT_EQ (allocations.count(), 0) << "order " << order;
    }
}

TEST (AllocationCounter, CountsOperatorNewAndCAllocations)
{
    int counted = 0;
    {
        quillfen::test::ScopedAllocationCounter allocations;
        auto vector = std::make_unique<std::vector<int>> (100);
        allocationSink = vector->data();
        juce::HeapBlock<char> block (1000);       // JUCE allocates with std::malloc
        allocationSink = block.get();
        void* aligned = std::aligned_alloc (64, 640);
        allocationSink = aligned;
        std::free (aligned);
        counted = allocations.count();
    }
    EXPECT_EQ (counted, 4);
}

} // namespace
} // namespace FftEngineTests
