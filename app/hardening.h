#pragma once
// The program's own start-up policy for the process it runs in, applied
// before the application object exists (app/startup.h, step 0).

namespace app {

// Makes the standard streams safe for a process started by a launcher:
// any of fds 0, 1 and 2 that is closed is opened onto /dev/null, so that no
// file or socket opened later (such as the display connection) takes its
// number and receives what is written to it; and SIGPIPE is ignored, so a
// write to a stream whose reader has gone fails quietly instead of ending
// the process. Call it first, before anything opens a file.
void protectStandardStreams();

// Gives the process one malloc arena. glibc gives each thread that allocates
// an arena of its own, with 64 MiB of address space reserved for it; Qt's
// helper threads allocate little, so their arenas only multiply the virtual
// size (about 680 MiB instead of 150 MiB on an X server), which is what a
// virtual-memory limit (ulimit -v) counts. Call it before any thread starts.
void useOneAllocatorArena();

} // namespace app
