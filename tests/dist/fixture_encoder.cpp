// A stand-in for ffmpeg.exe that misbehaves as real machines make programs
// misbehave. It takes the encoder's command line (the output file last),
// reads its standard input to the end and writes what it read to the output
// file. FIXTURE_ENCODER says how it goes wrong, one or both of:
//   holds-pipe   before exiting it starts a copy of itself ("--hold") that
//                inherits its error output and keeps it open for 120 s
//   ignores-ctrl-c  it ignores Ctrl+C and reads on
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"--hold") == 0) {
        Sleep(120000);
        return 0;
    }
    char mode[64] = "";
    GetEnvironmentVariableA("FIXTURE_ENCODER", mode, sizeof mode);
    if (std::strstr(mode, "ignores-ctrl-c")) SetConsoleCtrlHandler(nullptr, TRUE);
    FILE* out = _wfopen(argv[argc - 1], L"wb");
    if (!out) {
        std::fprintf(stderr, "cannot open the output\n");
        return 1;
    }
    char buf[65536];
    DWORD n;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(in, buf, sizeof buf, &n, nullptr) && n) std::fwrite(buf, 1, n, out);
    std::fclose(out);
    std::fprintf(stderr, "encoded\n");
    std::fflush(stderr);
    if (std::strstr(mode, "holds-pipe")) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --hold";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        // Breaks away from the job where it may: a program the encoder
        // leaves behind is not always ours to end.
        if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &si, &pi) ||
            CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }
    return 0;
}
