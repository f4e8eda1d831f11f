// window_rect CAPTION: where the system has placed the top-level window whose
// caption is CAPTION, in physical screen pixels, as a program aware of each
// monitor's density reads it. Prints two lines:
//   window LEFT TOP WIDTH HEIGHT   (GetWindowRect: frame and title bar included)
//   client WIDTH HEIGHT            (GetClientRect)
// Exit status 0 when the window was found, 1 when not, 2 on a wrong command line.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK matchCaption(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<Search*>(context); // NOLINT(performance-no-int-to-ptr): EnumWindows' context
    std::wstring text(search.caption.size() + 2, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    if (text != search.caption || IsWindowVisible(window) == 0)
        return TRUE;
    search.found = window;
    return FALSE;
}

} // namespace

int main()
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr || count != 2) {
        std::fputs("usage: window_rect CAPTION\n", stderr);
        return 2;
    }
    Search search{.caption = args[1]};
    LocalFree(args);
    // Physical pixels, not those of a 96 dpi program the system would scale for us.
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    EnumWindows(&matchCaption, reinterpret_cast<LPARAM>(&search));
    RECT window{};
    RECT client{};
    if (search.found == nullptr || GetWindowRect(search.found, &window) == 0
        || GetClientRect(search.found, &client) == 0) {
        std::fputs("window_rect: no visible top-level window has that caption\n", stderr);
        return 1;
    }
    std::printf("window %ld %ld %ld %ld\nclient %ld %ld\n", window.left, window.top, window.right - window.left,
                window.bottom - window.top, client.right - client.left, client.bottom - client.top);
    return 0;
}
