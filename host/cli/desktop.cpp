/*
 * Starts the program for a user who double-clicked it: finds the module in the program's folder,
 * picks a port, runs the server through the `serve` callback and opens the browser once that
 * reports its page. The call to `serve` holds this thread until the server ends, so the browser is
 * started from a second thread, joined before the return. Failures wait for a key when the console
 * would vanish with the program. Separately, the console's output is switched to UTF-8 and its old
 * code page kept for the exit handler.
 */
#include "host/cli/desktop.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <conio.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/sys/paths.h"

namespace preview {

namespace {

constexpr int preferred_port = 8080;

// A port on 127.0.0.1 that nothing listens on: 8080 when it is free, else
// one the system picks.
int free_port() {
    // Binding to port 0 lets the system choose, so the second round runs only when 8080 is taken.
    for (int want : {preferred_port, 0}) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return preferred_port;
        BOOL exclusive = TRUE;
        // Must be set before bind. It makes bind fail when another socket holds the port, even one
        // that allows sharing.
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(u_short(want));
        int len = sizeof a;
        // getsockname writes the port really bound into `a`; after a bind to 0 it is the only way
        // to learn it.
        const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        // Closed in either case: only the number is passed on, and the server has to bind the port
        // itself.
        closesocket(s);
        if (ok) return ntohs(a.sin_port);
    }
    return preferred_port;
}

// The console window is ours alone: it closes when we end.
bool own_console() {
    DWORD ids[2];
    // The call returns how many processes share the console, even if they exceed the array.
    // Started from a command prompt, the shell counts too, so the result is at least 2; 0 means
    // failure or no console.
    return GetConsoleProcessList(ids, 2) == 1;
}

void wait_for_a_key() {
    if (!own_console()) return;
    std::fputs("Press any key to close this window.\n", stdout);
    std::fflush(stdout);
    _getch();
}

}  // namespace

namespace {
// Kept outside the function because an atexit handler is a plain function and can capture nothing.
UINT console_code_page = 0;
}  // namespace

void console_in_utf8() {
    console_code_page = GetConsoleOutputCP();
    if (console_code_page && console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { SetConsoleOutputCP(console_code_page); });
}

int start_without_arguments(const Serve& serve) {
    SetConsoleTitleW(L"gauge-preview");
    const std::string folder = narrow(program_folder());
    const std::string module = folder + "\\Pelkad.gau";
    if (path_kind(module) != PathKind::file) {
        std::fprintf(stderr,
                     "gauge-preview: no Pelkad.gau beside gauge-preview.exe in %s; started without arguments it shows "
                     "the live panel of the Pelkad.gau in its own folder: put the two files together (as they come in "
                     "the zip), or run it from a command prompt (gauge-preview.exe --help tells how)\n",
                     folder.c_str());
        std::fflush(stderr);
        wait_for_a_key();
        return 2;
    }

    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    const int port = free_port();
    WSACleanup();
    const char* no_browser = std::getenv("GAUGE_PREVIEW_NO_BROWSER");
    // A variable that is set but empty counts as not set.
    const bool open_browser = !no_browser || !*no_browser;
    std::printf("The live panel of %s\n", module.c_str());
    std::printf(open_browser ? "Your web browser opens it; if it does not, open the address below yourself.\n"
                             : "Open the address below in your web browser (GAUGE_PREVIEW_NO_BROWSER is set).\n");
    std::printf("To stop, close this window or press Ctrl+C.\n\n");
    std::fflush(stdout);

    std::thread opener;
    // The arguments are those a user would type. The module must stay second, since the callback
    // in main.cpp takes a[1] as the module to name in fault messages.
    const int status = serve({"serve", module, "--port", std::to_string(port)}, [&](const std::string& page) {
        if (!open_browser) return;
        // The shell may take its time or hand the address to a COM handler:
        // on a thread of its own, so the server is not held up.
        opener = std::thread([page] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            // `page` was captured by copy, as the callback's argument may be gone before this
            // thread reads it.
            const std::wstring w = widen(page);
            const auto done = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
            // ShellExecuteW reports success by a value above 32; it is not a real handle.
            if (done <= 32) {
                std::printf("The web browser could not be started; open the address above in it yourself.\n");
                std::fflush(stdout);
            }
            CoUninitialize();
        });
    });
    // Destroying a thread that is still joinable ends the program through std::terminate. If no
    // browser was to be opened, or the server never listened, there is nothing to join.
    if (opener.joinable()) opener.join();
    if (status != 0) wait_for_a_key();
    return status;
}

}  // namespace preview
