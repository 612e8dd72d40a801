/*
 * Counts heap allocations made by the calling thread while a ScopedAllocationCounter lives. The
 * wrappers feed one per-thread counter that grows only while the per-thread flag is set; a scope
 * remembers the counter at its start and reports the difference. Releases are not counted, and a
 * realloc counts as one allocation.
 */
#include "support/allocation/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The test binary links with --wrap for the C allocation functions, so every call to them
// from code in the binary lands here; operator new is replaced below and allocates through
// malloc or aligned_alloc, so it is counted once, by the wrapper.

namespace
{
// Thread-local, so other threads allocating at the same time do not disturb the count, and the
// wrappers need no lock or atomic.
thread_local bool countingEnabled = false;
thread_local int allocationCount = 0;

inline void noteAllocation() noexcept
{
    if (countingEnabled)
        ++allocationCount;
}
} // namespace

extern "C"
{
// With --wrap the linker resolves the __real_ names to the original functions, so a wrapper can
// forward without calling itself.
void* __real_malloc (std::size_t);
void* __real_calloc (std::size_t, std::size_t);
void* __real_realloc (void*, std::size_t);
int __real_posix_memalign (void**, std::size_t, std::size_t);
void* __real_memalign (std::size_t, std::size_t);
void* __real_aligned_alloc (std::size_t, std::size_t);

void* __wrap_malloc (std::size_t size) { noteAllocation(); return __real_malloc (size); }
void* __wrap_calloc (std::size_t count, std::size_t size) { noteAllocation(); return __real_calloc (count, size); }
void* __wrap_realloc (void* p, std::size_t size) { noteAllocation(); return __real_realloc (p, size); }
int __wrap_posix_memalign (void** p, std::size_t alignment, std::size_t size) { noteAllocation(); return __real_posix_memalign (p, alignment, size); }
void* __wrap_memalign (std::size_t alignment, std::size_t size) { noteAllocation(); return __real_memalign (alignment, size); }
void* __wrap_aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation(); return __real_aligned_alloc (alignment, size); }
}

namespace
{
// malloc may return null for 0 bytes, but operator new must return a valid pointer, so an empty
// request asks for 1 byte.
void* allocateOrThrow (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at 16 become (20 +
    // 15) / 16 * 16 = 32, and 0 bytes take one whole alignment unit.
    const auto rounded = (size + a - 1) / a * a;
    if (auto* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
// Memory from aligned_alloc is released with free, so the aligned forms need no separate path.
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace quillfen::test
{

// Saving the previous flag lets scopes nest: when an inner one ends, the outer keeps counting, and
// its total includes the inner one's allocations.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : wasCounting (countingEnabled), startCount (allocationCount)
{
    countingEnabled = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingEnabled = wasCounting;
}

int ScopedAllocationCounter::count() const noexcept
{
    return allocationCount - startCount;
}

} // namespace quillfen::test
