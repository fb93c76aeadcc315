// Where a video's frames go: the command line that starts the encoder hands
// every argument over unchanged (no shell, nothing split or joined), the
// search for ffmpeg.exe never looks in the current folder, and a .y4m file
// appears only whole.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "host/out/encoder.h"
#include "host/sys/atomic_file.h"
#include "host/sys/paths.h"

namespace {

std::vector<std::wstring> split_as_windows_does(const std::wstring& line) {
    // CommandLineToArgvW reads the first word as a program path: a dummy one.
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW((L"prog " + line).c_str(), &n);
    std::vector<std::wstring> out(argv + 1, argv + n);
    LocalFree(argv);
    return out;
}

// Removes `dir` and everything in it, read-only files too.
void remove_tree(const std::wstring& dir) {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = dir + L"\\" + name;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

// A folder of the test's own under the temporary folder, empty: whatever an
// earlier run left there (one that failed midway, say) is removed first.
std::string temp_folder(const char* name) {
    wchar_t t[MAX_PATH];
    GetTempPathW(MAX_PATH, t);
    const std::string dir = preview::narrow(t) + name;
    remove_tree(preview::widen(dir));
    EXPECT_TRUE(CreateDirectoryW(preview::widen(dir).c_str(), nullptr)) << "expected to create an empty " << dir << ", error " << GetLastError();
    return dir;
}

void touch(const std::string& path) {
    FILE* f = _wfopen(preview::widen(path).c_str(), L"wb");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
}

TEST(Encoder, ArgumentsReachTheProgramUnchanged) {
    const struct {
        const char* name;
        std::vector<std::wstring> args;
    } rows[] = {
        {"plain words", {L"-f", L"yuv4mpegpipe", L"-i", L"-"}},
        {"a path with spaces", {L"C:\\My Videos\\flight.mp4"}},
        {"a path outside ASCII", {L"C:\\Flüge\\Düsen flügel.mp4"}},
        {"quotes inside", {L"say \"hi\"", L"\""}},
        {"backslashes before a quote", {L"a\\\\\"b", L"end\\"}},
        {"a trailing backslash with a space", {L"C:\\out dir\\"}},
        {"an empty argument", {L"", L"x"}},
        {"shell characters, which no shell sees", {L"a&b|c>d", L"%PATH%", L"^"}},
        {"a filter graph", {L"split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse"}},
    };
    for (const auto& row : rows) {
        const std::wstring line = preview::quote_arguments(row.args);
        const auto back = split_as_windows_does(line);
        EXPECT_EQ(back, row.args) << row.name << ": the command line " << preview::narrow(line) << " splits otherwise";
    }
}

TEST(Encoder, FfmpegIsSoughtOnPathButNeverInTheCurrentFolder) {
    const std::string here = temp_folder("gp_encoder_cwd");
    const std::string bin = temp_folder("gp_encoder_bin");
    touch(here + "\\ffmpeg.exe");
    wchar_t old_path[32768];
    const DWORD n = GetEnvironmentVariableW(L"PATH", old_path, 32768);
    wchar_t old_dir[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old_dir);
    SetCurrentDirectoryW(preview::widen(here).c_str());

    // A program beside gauge-preview would be found first; these tests' own
    // folder holds none.
    SetEnvironmentVariableW(L"PATH", L".;;gp_encoder_cwd;C:\\nowhere");
    EXPECT_EQ(preview::find_ffmpeg(), "") << "PATH of the current folder, relative and empty entries";
    SetEnvironmentVariableW(L"PATH", preview::widen("C:\\nowhere;\"" + bin + "\"").c_str());
    EXPECT_EQ(preview::find_ffmpeg(), "") << "a folder on PATH without ffmpeg.exe";
    touch(bin + "\\ffmpeg.exe");
    EXPECT_EQ(preview::find_ffmpeg(), bin + "\\ffmpeg.exe") << "a quoted PATH entry holding ffmpeg.exe";

    preview::VideoTargetPlan plan;
    SetEnvironmentVariableW(L"PATH", L"C:\\nowhere");
    EXPECT_EQ(preview::plan_video_target("flight.y4m", "", false, plan), "") << ".y4m needs no encoder";
    EXPECT_EQ(plan.kind, preview::VideoTargetKind::y4m_file);
    EXPECT_EQ(preview::plan_video_target("flight.mp4", bin, false, plan), "") << "--ffmpeg naming the folder";
    EXPECT_EQ(plan.ffmpeg, bin + "\\ffmpeg.exe");
    EXPECT_EQ(preview::plan_video_target("flight.mp4", "", true, plan), "") << "the wrapper's pipe";
    EXPECT_EQ(plan.kind, preview::VideoTargetKind::standard_output);
    const std::string err = preview::plan_video_target("flight.mp4", "", false, plan);
    EXPECT_EQ(err.rfind("--video flight.mp4 needs ffmpeg.exe, which is neither beside gauge-preview.exe nor on PATH", 0), 0u)
        << "no encoder anywhere: " << err;

    SetEnvironmentVariableW(L"PATH", n ? old_path : nullptr);
    SetCurrentDirectoryW(old_dir);
    DeleteFileW(preview::widen(here + "\\ffmpeg.exe").c_str());
    DeleteFileW(preview::widen(bin + "\\ffmpeg.exe").c_str());
}

TEST(Encoder, AY4mFileAppearsOnlyWhole) {
    const std::string dir = temp_folder("gp_encoder_y4m");
    const std::string video = dir + "\\flight.y4m", part = dir + "\\.flight.y4m.part";
    DeleteFileW(preview::widen(video).c_str());
    preview::VideoTargetPlan plan;
    ASSERT_EQ(preview::plan_video_target(video, "", false, plan), "");
    std::string err;
    {
        auto t = preview::VideoTarget::open(plan, err);
        ASSERT_TRUE(t) << err;
        ASSERT_TRUE(t->write("YUV4MPEG2 W2 H2 F1:1\n", 21));
        EXPECT_EQ(preview::path_kind(video), preview::PathKind::missing) << "the name before the last frame";
        EXPECT_EQ(t->abandon(), "cannot write " + video) << "a video given up";
    }
    EXPECT_EQ(preview::path_kind(video), preview::PathKind::missing) << "given up: no video";
    EXPECT_EQ(preview::path_kind(part), preview::PathKind::missing) << "given up: no part file";
    {
        auto t = preview::VideoTarget::open(plan, err);
        ASSERT_TRUE(t) << err;
        ASSERT_TRUE(t->write("YUV4MPEG2 W2 H2 F1:1\n", 21));
        EXPECT_EQ(t->finish(), "");
    }
    EXPECT_EQ(preview::path_kind(video), preview::PathKind::file) << "finished: the video";
    EXPECT_EQ(preview::path_kind(part), preview::PathKind::missing) << "finished: no part file";
    DeleteFileW(preview::widen(video).c_str());
}

// The stand-in encoder of fixture_encoder.cpp, told how to misbehave.
preview::VideoTargetPlan fixture_plan(const std::string& video, const char* mode) {
    SetEnvironmentVariableA("FIXTURE_ENCODER", mode);
    preview::VideoTargetPlan plan;
    plan.kind = preview::VideoTargetKind::encoder;
    plan.video = video;
    const char* exe = std::getenv("FIXTURE_ENCODER_EXE");
    plan.ffmpeg = exe ? exe : "";
    return plan;
}

// finish() of `target`, given `seconds` to end; a run still waiting then is
// a hang, which ends this program (the waiting thread cannot be taken back).
std::string finish_within(preview::VideoTarget& target, int seconds, const char* what) {
    auto done = std::async(std::launch::async, [&] { return target.finish(); });
    if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) return done.get();
    std::printf("%s: expected finish() to return, still waiting after %d s\n", what, seconds);
    std::fflush(stdout);
    std::_Exit(1);
}

TEST(Encoder, AVideoIsInPlaceWhenTheEncoderLeavesItsErrorOutputOpen) {
    // The encoder exits, a program it started holds its error output open
    // for two minutes: the video is renamed into place all the same.
    const std::string dir = temp_folder("gp_encoder_held");
    const std::string video = dir + "\\held.mp4", part = dir + "\\.held.mp4.part";
    DeleteFileW(preview::widen(video).c_str());
    std::string err;
    auto t = preview::VideoTarget::open(fixture_plan(video, "holds-pipe"), err);
    ASSERT_TRUE(t) << "expected the stand-in encoder to start, got: " << err;
    const std::string frames = "YUV4MPEG2 W2 H2 F1:1\nFRAME\n......";
    ASSERT_TRUE(t->write(frames.data(), frames.size()));
    EXPECT_EQ(finish_within(*t, 30, "an encoder whose error output stays open"), "");
    std::string written;
    EXPECT_TRUE(preview::read_whole_file(video, written)) << "expected " << video << " in place";
    EXPECT_EQ(written, frames) << "the video's bytes";
    EXPECT_EQ(preview::path_kind(part), preview::PathKind::missing) << "expected no part file left";
    DeleteFileW(preview::widen(video).c_str());
}

// The processes whose parent is `pid`.
bool still_running(DWORD pid);

// The running processes that `pid` started, named `name` where one is given
// (a process id is soon used again, so an ended process of an earlier round
// can still name this one as its parent).
std::vector<DWORD> children_of(DWORD pid, const wchar_t* name = nullptr) {
    std::vector<DWORD> out;
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (e.th32ParentProcessID == pid && (!name || _wcsicmp(e.szExeFile, name) == 0) && still_running(e.th32ProcessID))
            out.push_back(e.th32ProcessID);
    CloseHandle(snap);
    return out;
}

bool still_running(DWORD pid) {
    const HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return false;
    const bool running = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    CloseHandle(p);
    return running;
}

// The console's Ctrl+C reaches this test too; it lets it pass.
BOOL WINAPI let_it_pass(DWORD) { return TRUE; }

TEST(Encoder, CtrlCToTheWholeConsoleEndsTheVideoAndTheEncoder) {
    // Ctrl+C as a console sends it: to every program of the console at once,
    // cmd.exe, gauge-preview and its encoder alike. Each time the run ends
    // with its message and 130, with neither part file nor encoder left.
    // Every other round the encoder is the stand-in that ignores Ctrl+C and
    // leaves a program holding its error output. Sixteen rounds miss a fault
    // of one round in four once in a hundred.
    const char* exe = std::getenv("PREVIEW_EXE");
    const char* real_ffmpeg = std::getenv("FFMPEG_EXE");
    const char* stand_in = std::getenv("FIXTURE_ENCODER_EXE");
    const char* module = std::getenv("PELKAD_MODULE");
    const char* examples = std::getenv("PELKAD_EXAMPLES");
    ASSERT_TRUE(exe && real_ffmpeg && stand_in && module && examples)
        << "expected PREVIEW_EXE, FFMPEG_EXE, FIXTURE_ENCODER_EXE, PELKAD_MODULE and PELKAD_EXAMPLES";
    // A console of the test's own, shared with the programs it starts: run
    // without a terminal, Wine gives it one that no Ctrl+C can be sent to.
    FreeConsole();
    AllocConsole();
    SetConsoleCtrlHandler(let_it_pass, TRUE);
    const std::string dir = temp_folder("gp_encoder_ctrl_c");
    const std::string video = dir + "\\long.mp4", part = dir + "\\.long.mp4.part", said = dir + "\\said.txt";
    ULONGLONG slowest = 0;
    for (int round = 1; round <= 16; ++round) {
        const char* ffmpeg = round % 2 ? real_ffmpeg : stand_in;
        SCOPED_TRACE("round " + std::to_string(round) + ", encoder " + ffmpeg);
        SetEnvironmentVariableA("FIXTURE_ENCODER", "ignores-ctrl-c holds-pipe");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const HANDLE err = CreateFileW(preview::widen(said).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(err, INVALID_HANDLE_VALUE);
        // A slow time-lapse, thousands of frames, typed into cmd.exe.
        std::string line = std::string("cmd /s /c \"\"") + exe + "\" \"" + module + "\" --panel \"" + examples + "\\panel.cfg\" --csv \"" +
                           examples + "\\flight.csv\" --speed 0.05 --video \"" + video + "\" --ffmpeg \"" + ffmpeg + "\"\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = err;
        si.hStdError = err;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) << line;
        CloseHandle(err);
        CloseHandle(pi.hThread);
        // Under way: the encoder writing its part file.
        for (int i = 0; i < 400 && preview::file_size(part).value_or(0) == 0; ++i) Sleep(25);
        ASSERT_GT(preview::file_size(part).value_or(0), 0u) << "expected " << part << " to grow within 10 s";
        const std::vector<DWORD> programs = children_of(pi.dwProcessId, L"gauge-preview.exe");
        if (programs.size() != 1) TerminateProcess(pi.hProcess, 99);
        ASSERT_EQ(programs.size(), 1u) << "expected cmd.exe to have started gauge-preview alone";
        const HANDLE program = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, programs[0]);
        ASSERT_TRUE(program) << "gauge-preview's process";
        // The encoder the run started, by its program's name (Wine may run
        // helpers of its own under the program too).
        const std::string encoder_exe = std::string(ffmpeg).substr(std::string(ffmpeg).find_last_of("\\/") + 1);
        const std::vector<DWORD> encoders = children_of(programs[0], preview::widen(encoder_exe).c_str());
        EXPECT_FALSE(encoders.empty()) << "expected gauge-preview to have started " << encoder_exe;
        const ULONGLONG sent = GetTickCount64();
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        const DWORD waited = WaitForSingleObject(program, 10000);
        slowest = std::max(slowest, GetTickCount64() - sent);
        if (waited == WAIT_TIMEOUT) TerminateProcess(program, 99);
        DWORD code = 0;
        GetExitCodeProcess(program, &code);
        CloseHandle(program);
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(waited, WAIT_OBJECT_0) << "expected gauge-preview to end after Ctrl+C, still running after 10 s";
        EXPECT_EQ(code, 130u) << "the status after Ctrl+C";
        std::string text;
        preview::read_whole_file(said, text);
        EXPECT_NE(text.find("gauge-preview: interrupted; " + video + " is not written"), std::string::npos)
            << "expected the interrupted message, got: " << text;
        EXPECT_EQ(preview::path_kind(part), preview::PathKind::missing) << "expected no part file left";
        EXPECT_EQ(preview::path_kind(video), preview::PathKind::missing) << "expected no video";
        for (DWORD pid : encoders) {
            // The job ends the encoder when the program's last handle to it
            // closes; under a loaded Wine the kill itself can take a few
            // hundred milliseconds, so it is given 5 s, not the program's 1 s.
            for (int i = 0; i < 200 && still_running(pid); ++i) Sleep(25);
            EXPECT_FALSE(still_running(pid)) << "expected the encoder (process " << pid << ") ended within 5 s of the run";
        }
        DeleteFileW(preview::widen(part).c_str());
        if (HasFailure()) break;
    }
    SetConsoleCtrlHandler(let_it_pass, FALSE);
    std::printf("the slowest round ended %llu ms after Ctrl+C\n", slowest);
}

// gauge-preview run with `args` (after the program), given a minute; its
// status, and what it said on both outputs into `said`.
DWORD run_program(const std::string& args, std::string& said) {
    const char* exe = std::getenv("PREVIEW_EXE");
    if (!exe) return ADD_FAILURE() << "PREVIEW_EXE is not set", 999;
    const std::string log = temp_folder("gp_encoder_runs") + "\\said.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileW(preview::widen(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = out;
    PROCESS_INFORMATION pi{};
    std::string line = std::string("\"") + exe + "\" " + args;
    DWORD code = 999;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_TIMEOUT) {
            ADD_FAILURE() << line << ": still running after 60 s; ended";
            TerminateProcess(pi.hProcess, 999);
            WaitForSingleObject(pi.hProcess, 5000);
        }
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        ADD_FAILURE() << "cannot start " << line;
    }
    CloseHandle(out);
    said.clear();
    preview::read_whole_file(log, said);
    return code;
}

TEST(Encoder, AFileMarkedReadOnlyIsNotReplaced) {
    // A picture or a video already there and marked read-only (under Wine
    // also its owner's write bit) keeps its bytes and its mark; one that
    // may be written is replaced, a video with a note saying so.
    const std::string dir = temp_folder("gp_encoder_read_only");
    const char* module = std::getenv("PELKAD_MODULE");
    ASSERT_TRUE(module) << "PELKAD_MODULE is not set";
    const std::string m = std::string("\"") + module + "\" ";
    const struct {
        const char* name;
        const char* file;
        bool read_only;
        std::string args;
        DWORD status;
        std::string said;
    } rows[] = {
        {"a picture marked read-only", "RPM.png", true, "RPM --out \"" + dir + "\"", 1,
         "gauge-preview: cannot write " + dir + "\\RPM.png: it is marked read-only, so it is not replaced"},
        {"a video marked read-only", "sweep.y4m", true, "RPM --sweep 2 --video \"" + dir + "\\sweep.y4m\"", 2,
         "gauge-preview: --video " + dir + "\\sweep.y4m is marked read-only, so it is not replaced"},
        {"a video that may be replaced", "sweep.y4m", false, "RPM --sweep 2 --video \"" + dir + "\\sweep.y4m\"", 0,
         "wrote " + dir + "\\sweep.y4m (it replaces the video that was there)"},
    };
    for (const auto& row : rows) {
        const std::wstring file = preview::widen(dir + "\\" + row.file);
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(file.c_str());
        ASSERT_TRUE(preview::write_whole_file(dir + "\\" + row.file, "old bytes")) << row.name;
        if (row.read_only) {
            ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY)) << row.name;
        }
        std::string said, now;
        EXPECT_EQ(run_program(m + row.args, said), row.status) << row.name << ": the status; it said: " << said;
        EXPECT_NE(said.find(row.said), std::string::npos) << row.name << ": expected \"" << row.said << "\", got: " << said;
        preview::read_whole_file(dir + "\\" + row.file, now);
        EXPECT_EQ(now == "old bytes", row.read_only) << row.name << ": the file's bytes " << (row.read_only ? "kept" : "replaced");
        EXPECT_EQ((GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, row.read_only) << row.name << ": the mark";
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(file.c_str());
    }
}

}  // namespace
