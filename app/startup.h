#pragma once
// The program's run, from the first statement of main() to its exit status:
//
//  0. The standard streams are made safe for any launcher (closed ones onto
//     /dev/null, SIGPIPE ignored), before anything opens a file; the process
//     keeps one malloc arena, so its address space stays small.
//  1. The application object is initialised; it names the desktop entry and
//     carries the window icon. Without a display the run ends here with a
//     message and status 1.
//  2. The main window is created from its layout; its timer runs, but ticks
//     come only through the event loop.
//  3. The startup picture is painted into Image2, with no event delivered.
//  4. The window is shown and Edit1 takes the focus with its text selected.
//  5. The event loop runs until the window is closed.
//  6. The window and its controls are destroyed, then the startup row table
//     and the conversion text; the status is 0.

#include "window/form1.h"

#include <functional>

namespace app {

// The window icon as the program compiles it in.
inline constexpr char kWindowIconResource[] = ":/icons/window-icon.png";

// Called once from the running event loop, right after the window is shown.
using WhileRunning = std::function<void(TForm1& window)>;

// Runs the program to its end and returns its exit status. Tests pass
// `whileRunning` to meet the window as a user first does and to close it.
int run(int argc, char** argv, const WhileRunning& whileRunning = {});

} // namespace app
