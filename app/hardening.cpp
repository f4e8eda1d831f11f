#include "app/hardening.h"

#ifdef _WIN32

namespace app {

// A Windows GUI program starts with no console streams, and Windows opens
// files and sockets as handles, never as the C runtime's numbers 0 to 2, so
// nothing can take a stream's place; there is no SIGPIPE either.
void protectStandardStreams()
{
}

// The C runtime's heap has no per-thread arenas to limit.
void useOneAllocatorArena()
{
}

} // namespace app

#else

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace app {

void protectStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number, which is fd once the lower
        // streams are open; dup2 moves it there otherwise.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened > fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void useOneAllocatorArena()
{
    mallopt(M_ARENA_MAX, 1);
}

} // namespace app

#endif
