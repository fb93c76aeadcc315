#include "host/sys/interrupt.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace preview {

namespace {

std::atomic<bool> stop_asked{false};
HANDLE stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);

std::mutex guard;
HANDLE job = nullptr;
// The encoders started, each also ended by its own handle: where the job
// could not take one, or ends it late, Ctrl+C still ends it at once.
std::vector<HANDLE> children;
std::vector<std::pair<std::wstring, std::string>> parts;  // part file, video as typed

// How long the run has to end itself before the handler ends it.
constexpr DWORD own_end_ms = 600;

void end_children() {
    std::lock_guard lock(guard);
    if (job) TerminateJobObject(job, interrupted_status);
    for (HANDLE child : children) TerminateProcess(child, interrupted_status);
}

BOOL WINAPI on_console(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    stop_asked = true;
    SetEvent(stop_event);
    // The encoder is ended now rather than asked: one that goes on reading
    // (or holds its pipe) would keep the run waiting on it.
    end_children();
    // The run notices at its next write or wait, removes its part file and
    // ends with its message; this thread ends with the process.
    Sleep(own_end_ms);
    // Still here: something the run waits on did not let go.
    std::vector<std::pair<std::wstring, std::string>> left;
    {
        std::lock_guard lock(guard);
        left = parts;
    }
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    for (const auto& [part, video] : left) {
        // The encoder's handle on the part file closes as it dies.
        for (int i = 0; i < 20 && !DeleteFileW(part.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND; ++i) Sleep(10);
        const std::string line = "gauge-preview: " + interrupted_message(video) + "\n";
        DWORD n;
        WriteFile(err, line.data(), DWORD(line.size()), &n, nullptr);
    }
    TerminateProcess(GetCurrentProcess(), interrupted_status);
    return TRUE;
}

}  // namespace

void watch_interrupts() {
    static std::once_flag once;
    std::call_once(once, [] { SetConsoleCtrlHandler(on_console, TRUE); });
}

bool interrupted() { return stop_asked; }

void* interrupt_event() { return stop_event; }

bool run_in_job(void* process, void* thread) {
    bool in = false;
    {
        std::lock_guard lock(guard);
        if (!job) {
            job = CreateJobObjectW(nullptr, nullptr);
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            if (job && !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
                CloseHandle(job);
                job = nullptr;
            }
        }
        // The handle stays open for the life of the program: when it closes
        // (the program ends, however), the job ends everything in it.
        in = job && AssignProcessToJobObject(job, process);
        HANDLE own = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &own, PROCESS_TERMINATE, FALSE, 0))
            children.push_back(own);
    }
    ResumeThread(thread);
    // Interrupted before the job took it: it goes too.
    if (stop_asked) TerminateProcess(process, interrupted_status);
    return in;
}

void remove_if_interrupted(const std::wstring& part, const std::string& video) {
    std::lock_guard lock(guard);
    parts.emplace_back(part, video);
}

void forget_part(const std::wstring& part) {
    std::lock_guard lock(guard);
    for (auto it = parts.begin(); it != parts.end();)
        it = it->first == part ? parts.erase(it) : it + 1;
}

std::string interrupted_message(const std::string& video) { return "interrupted; " + video + " is not written"; }

void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(status));
    // Not reached; should TerminateProcess fail, the ordinary way.
    std::exit(status);
}

}  // namespace preview
