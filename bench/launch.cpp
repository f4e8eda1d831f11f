// Starts a program on the X server in DISPLAY and reports, as one JSON line:
//   first_frame_ms  from the fork to the first time a screen rectangle shows
//                   the program's first frame (polled about every 0.5 ms)
//   vmhwm_kb        the program's peak resident memory at that moment
//   idle_cpu_ms     with --idle-ms: processor time (user + system, all
//                   threads) it used over that time, after --settle-ms;
//                   idle_cpu_ticks_ms is the same from /proc/<pid>/stat, in
//                   whole clock ticks, idle_cpu_ms from the scheduler's
//                   nanosecond counters; idle_wakeups_per_s the voluntary
//                   context switches of all its threads a second
//
//   bench_launch capture RECT REFERENCE -- PROGRAM [ARGS...]
//       Starts the program, waits until RECT has changed and then held still
//       for a second, and saves what it shows as the program's frame.
//   bench_launch frame RECT REFERENCE [--idle-ms N] [--settle-ms N] -- PROGRAM [ARGS...]
//       Times the program to the first time RECT shows the saved frame.
//
// RECT is X,Y,WIDTH,HEIGHT in screen pixels. The rectangle must show neither
// a blinking caret nor anything else that changes after the first frame. The
// program is ended (TERM, then KILL) before this exits, on every path.
#include "tests/support/proc_status.h"

#include <xcb/xcb.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Pixels = std::vector<std::uint8_t>;

volatile std::sig_atomic_t childPid = 0;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "bench_launch: %s\n", message.c_str());
    if (childPid > 0)
        kill(childPid, SIGKILL);
    std::exit(1);
}

void onSignal(int signal)
{
    if (childPid > 0)
        kill(childPid, SIGKILL);
    std::_Exit(128 + signal);
}

struct Rect {
    std::int16_t x = 0, y = 0;
    std::uint16_t width = 0, height = 0;
};

Rect parseRect(const char* text)
{
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(text, "%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0)
        fail(std::string("not a rectangle X,Y,WIDTH,HEIGHT: ") + text);
    return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
            static_cast<std::uint16_t>(h)};
}

class Screen {
public:
    Screen()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0)
            fail("cannot connect to the X server in DISPLAY");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Screen() { xcb_disconnect(connection_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    Pixels grab(const Rect& r)
    {
        const xcb_get_image_cookie_t cookie =
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, r.x, r.y, r.width, r.height, ~0U);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, nullptr);
        if (reply == nullptr)
            fail("the X server refused to read the rectangle");
        const std::uint8_t* data = xcb_get_image_data(reply);
        Pixels pixels(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return pixels;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

pid_t start(char** argv)
{
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the launcher
        execvp(argv[0], argv);
        std::fprintf(stderr, "bench_launch: cannot run %s: %s\n", argv[0], std::strerror(errno));
        std::_Exit(127);
    }
    childPid = pid;
    return pid;
}

bool exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (exited(pid)) {
            childPid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    childPid = 0;
}

// Polls until `done` holds or the time is up; false on timeout or if the
// program ended first.
template <typename Done>
bool pollUntil(pid_t pid, std::chrono::milliseconds limit, std::chrono::microseconds interval, Done done)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (done())
            return true;
        if (pid > 0 && exited(pid)) {
            childPid = 0;
            fail("the program ended before its first frame");
        }
        std::this_thread::sleep_for(interval);
    }
    return false;
}

std::string readFile(const std::string& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char block[4096];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, n);
    std::fclose(file);
    return text;
}

long statusField(pid_t pid, const char* name)
{
    return proc_status::figure("/proc/" + std::to_string(pid) + "/status", name);
}

// utime + stime of the whole process, in milliseconds (whole clock ticks).
double tickCpuMs(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')'); // the command name may hold blanks
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        if (n == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Calls `visit` with the /proc directory of every thread of the process.
template <typename Visit>
bool forEachThread(pid_t pid, Visit visit)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (tasks == nullptr)
        return false;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            visit(dir + "/" + entry->d_name);
    closedir(tasks);
    return true;
}

// Time on the processor of every thread, from the scheduler, in milliseconds.
double schedCpuMs(pid_t pid)
{
    unsigned long long ns = 0;
    const bool read = forEachThread(pid, [&ns](const std::string& task) {
        ns += std::strtoull(readFile(task + "/schedstat").c_str(), nullptr, 10);
    });
    return read ? static_cast<double>(ns) / 1e6 : -1;
}

// How often the threads went to sleep waiting (for a timer, the X server, a
// lock) and were woken: their voluntary context switches, all threads summed.
long wakeUps(pid_t pid)
{
    long switches = 0;
    const bool read = forEachThread(pid, [&switches](const std::string& task) {
        switches += proc_status::figure(task + "/status", "voluntary_ctxt_switches");
    });
    return read ? switches : -1;
}

struct Options {
    std::string mode;
    Rect rect;
    std::string reference;
    long idleMs = 0;
    long settleMs = 1000;
    char** program = nullptr;
};

Options parse(int argc, char** argv)
{
    if (argc < 5)
        fail("usage: bench_launch capture|frame X,Y,W,H REFERENCE [--idle-ms N] [--settle-ms N] -- PROGRAM [ARGS...]");
    Options o;
    o.mode = argv[1];
    if (o.mode != "capture" && o.mode != "frame")
        fail("unknown mode " + o.mode);
    o.rect = parseRect(argv[2]);
    o.reference = argv[3];
    int i = 4;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            fail("missing value for " + option);
        if (option == "--idle-ms")
            o.idleMs = std::strtol(argv[++i], nullptr, 10);
        else if (option == "--settle-ms")
            o.settleMs = std::strtol(argv[++i], nullptr, 10);
        else
            fail("unknown option " + option);
    }
    if (i + 1 >= argc)
        fail("no program after --");
    o.program = argv + i + 1;
    return o;
}

int capture(Screen& screen, const Options& o)
{
    const Pixels before = screen.grab(o.rect);
    const pid_t pid = start(o.program);
    using namespace std::chrono_literals;
    if (!pollUntil(pid, 20s, 2ms, [&] { return screen.grab(o.rect) != before; }))
        fail("the rectangle never changed");
    Pixels last = screen.grab(o.rect);
    auto stillSince = Clock::now();
    const bool held = pollUntil(pid, 20s, 20ms, [&] {
        Pixels now = screen.grab(o.rect);
        if (now != last) {
            last = std::move(now);
            stillSince = Clock::now();
        }
        return Clock::now() - stillSince >= 1s;
    });
    stop(pid);
    if (!held)
        fail("the rectangle never held still for a second");
    std::ofstream(o.reference, std::ios::binary)
        .write(reinterpret_cast<const char*>(last.data()), static_cast<std::streamsize>(last.size()));
    std::printf("{\"captured_bytes\": %zu}\n", last.size());
    return 0;
}

int frame(Screen& screen, const Options& o)
{
    const std::string saved = readFile(o.reference);
    const Pixels reference(saved.begin(), saved.end());
    if (reference.empty())
        fail("no saved frame in " + o.reference);
    using namespace std::chrono_literals;
    // The last run's window must be gone, or its frame would count for this one.
    if (!pollUntil(0, 10s, 5ms, [&] { return screen.grab(o.rect) != reference; }))
        fail("the saved frame is still on the screen before the start");

    const auto forked = Clock::now();
    const pid_t pid = start(o.program);
    if (!pollUntil(pid, 30s, 500us, [&] { return screen.grab(o.rect) == reference; })) {
        stop(pid);
        fail("the saved frame never appeared");
    }
    const double firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - forked).count();
    const long vmhwm = statusField(pid, "VmHWM");

    std::printf("{\"first_frame_ms\": %.3f, \"vmhwm_kb\": %ld", firstFrameMs, vmhwm);
    if (o.idleMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(o.settleMs));
        const double ticks0 = tickCpuMs(pid), sched0 = schedCpuMs(pid);
        const long wakeUps0 = wakeUps(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(o.idleMs));
        const double ticks1 = tickCpuMs(pid), sched1 = schedCpuMs(pid);
        const long wakeUps1 = wakeUps(pid);
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (exited(pid)) {
            childPid = 0;
            fail("the program ended while idle");
        }
        std::printf(", \"idle_ms\": %.1f, \"idle_cpu_ms\": %.3f, \"idle_cpu_ticks_ms\": %.0f"
                    ", \"idle_wakeups_per_s\": %.1f",
                    elapsed, sched1 - sched0, ticks1 - ticks0,
                    static_cast<double>(wakeUps1 - wakeUps0) * 1000.0 / elapsed);
    }
    std::printf("}\n");
    std::fflush(stdout);
    stop(pid);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    Screen screen;
    return options.mode == "capture" ? capture(screen, options) : frame(screen, options);
}
