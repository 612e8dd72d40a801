#pragma once

namespace quillfen::test
{

/** Counts the heap allocations the current thread makes while an instance lives: every
    operator new and every C allocation (malloc, calloc, realloc, posix_memalign, memalign,
    aligned_alloc) of the code linked into this test binary, JUCE's and FFTW's included. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations counted since construction. */
    int count() const noexcept;

private:
    bool wasCounting;
    int startCount;
};

} // namespace quillfen::test
