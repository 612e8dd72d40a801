// The counted calls are defined here, in the test program, so that they take precedence over
// the C library's for every caller in the process; each counts on the thread that owns a live
// counter and then forwards to the next definition (the C library's, or a sanitizer's).
// No system header that declares these functions is included, so the definitions need not
// repeat the library's attributes.
#include "DiskTouchCounter.h"

#include <dlfcn.h>

#include <cstdarg>

namespace
{
thread_local int* activeCount = nullptr;

void countTouch() noexcept
{
    if (activeCount != nullptr)
        ++*activeCount;
}

template <typename Function>
Function next (const char* name) noexcept
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}
} // namespace

namespace quillfen::test
{
DiskTouchCounter::DiskTouchCounter() : previous (activeCount) { activeCount = &count; }
DiskTouchCounter::~DiskTouchCounter() { activeCount = previous; }
} // namespace quillfen::test

// The C library names both a structure and a function stat (and stat64, statx).
#pragma GCC diagnostic ignored "-Wshadow"

struct stat;
struct stat64;
struct statx;
struct __dirstream;
struct _IO_FILE;

#define QUILLFEN_COUNTED_CALL(result, name, params, args)                     \
    extern "C" result name params                                             \
    {                                                                         \
        countTouch();                                                         \
        static const auto forward = next<result (*) params> (#name);          \
        return forward args;                                                  \
    }

QUILLFEN_COUNTED_CALL (int, stat, (const char* path, struct stat* buffer), (path, buffer))
QUILLFEN_COUNTED_CALL (int, stat64, (const char* path, struct stat64* buffer), (path, buffer))
QUILLFEN_COUNTED_CALL (int, lstat, (const char* path, struct stat* buffer), (path, buffer))
QUILLFEN_COUNTED_CALL (int, lstat64, (const char* path, struct stat64* buffer), (path, buffer))
QUILLFEN_COUNTED_CALL (int, fstatat, (int folder, const char* path, struct stat* buffer, int flags), (folder, path, buffer, flags))
QUILLFEN_COUNTED_CALL (int, fstatat64, (int folder, const char* path, struct stat64* buffer, int flags), (folder, path, buffer, flags))
QUILLFEN_COUNTED_CALL (int, statx, (int folder, const char* path, int flags, unsigned int mask, struct statx* buffer), (folder, path, flags, mask, buffer))
QUILLFEN_COUNTED_CALL (int, access, (const char* path, int mode), (path, mode))
QUILLFEN_COUNTED_CALL (__dirstream*, opendir, (const char* path), (path))
QUILLFEN_COUNTED_CALL (_IO_FILE*, fopen, (const char* path, const char* mode), (path, mode))
QUILLFEN_COUNTED_CALL (_IO_FILE*, fopen64, (const char* path, const char* mode), (path, mode))

#undef QUILLFEN_COUNTED_CALL

// open and openat take a mode only with O_CREAT or O_TMPFILE (the values of this platform).
namespace
{
constexpr int createFlag = 0100;
constexpr int temporaryFileFlag = 020000000;
} // namespace

#define QUILLFEN_COUNTED_OPEN(name, params, args)                             \
    extern "C" int name params                                                \
    {                                                                         \
        countTouch();                                                         \
        unsigned int mode = 0;                                                \
        if ((flags & (createFlag | temporaryFileFlag)) != 0)                  \
        {                                                                     \
            va_list rest;                                                     \
            va_start (rest, flags);                                           \
            mode = va_arg (rest, unsigned int);                               \
            va_end (rest);                                                    \
        }                                                                     \
        static const auto forward = next<int (*) (OPEN_FORWARD_PARAMS)> (#name); \
        return forward args;                                                  \
    }

#define OPEN_FORWARD_PARAMS const char*, int, ...
QUILLFEN_COUNTED_OPEN (open, (const char* path, int flags, ...), (path, flags, mode))
QUILLFEN_COUNTED_OPEN (open64, (const char* path, int flags, ...), (path, flags, mode))
#undef OPEN_FORWARD_PARAMS
#define OPEN_FORWARD_PARAMS int, const char*, int, ...
QUILLFEN_COUNTED_OPEN (openat, (int folder, const char* path, int flags, ...), (folder, path, flags, mode))
QUILLFEN_COUNTED_OPEN (openat64, (int folder, const char* path, int flags, ...), (folder, path, flags, mode))
#undef OPEN_FORWARD_PARAMS
#undef QUILLFEN_COUNTED_OPEN
