// A file system that answers stat() slowly, for one path: preloaded into a
// program (LD_PRELOAD), every stat(), lstat(), fstatat() and statx() of the
// path in QOT_SLOW_STAT_PATH waits QOT_SLOW_STAT_MS milliseconds before it is
// answered, and appends a line to the file in QOT_SLOW_STAT_LOG (when set) so
// that a test can see the calls were slowed. Every other call goes straight on.
//
// The buffers are passed on untouched, so they are taken as void*, and
// <sys/stat.h>, whose declarations those would contradict, is not included.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void delayIfSlow(const char* path)
{
    const char* slow = std::getenv("QOT_SLOW_STAT_PATH");
    if (slow == nullptr || path == nullptr || std::strcmp(slow, path) != 0)
        return;
    if (const char* log = std::getenv("QOT_SLOW_STAT_LOG")) {
        if (std::FILE* out = std::fopen(log, "a")) {
            std::fputs("slowed\n", out);
            std::fclose(out);
        }
    }
    const char* ms = std::getenv("QOT_SLOW_STAT_MS");
    const long delay = ms != nullptr ? std::strtol(ms, nullptr, 10) : 2000;
    timespec wait{delay / 1000, (delay % 1000) * 1'000'000};
    while (nanosleep(&wait, &wait) != 0) {}
}

// The next definition of NAME after this library's: the C library's own.
template <typename Function>
Function* next(const char* name)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's result is a function
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int stat(const char* path, void* buf)
{
    static auto* const real = next<int(const char*, void*)>("stat");
    delayIfSlow(path);
    return real(path, buf);
}

int stat64(const char* path, void* buf)
{
    static auto* const real = next<int(const char*, void*)>("stat64");
    delayIfSlow(path);
    return real(path, buf);
}

int lstat(const char* path, void* buf)
{
    static auto* const real = next<int(const char*, void*)>("lstat");
    delayIfSlow(path);
    return real(path, buf);
}

int lstat64(const char* path, void* buf)
{
    static auto* const real = next<int(const char*, void*)>("lstat64");
    delayIfSlow(path);
    return real(path, buf);
}

int fstatat(int dir, const char* path, void* buf, int flags)
{
    static auto* const real = next<int(int, const char*, void*, int)>("fstatat");
    delayIfSlow(path);
    return real(dir, path, buf, flags);
}

int fstatat64(int dir, const char* path, void* buf, int flags)
{
    static auto* const real = next<int(int, const char*, void*, int)>("fstatat64");
    delayIfSlow(path);
    return real(dir, path, buf, flags);
}

int statx(int dir, const char* path, int flags, unsigned int mask, void* buf)
{
    static auto* const real = next<int(int, const char*, int, unsigned int, void*)>("statx");
    delayIfSlow(path);
    return real(dir, path, flags, mask, buf);
}

} // extern "C"
