#include "host/out/encoder.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "host/out/encoder_args_text.h"
#include "host/sys/interrupt.h"
#include "host/sys/paths.h"
#include "host/sys/random.h"

namespace preview {

namespace {

// "dir/.flight.mp4.part" for "dir/flight.mp4".
std::string part_name(const std::string& video) {
    const auto slash = video.find_last_of("\\/");
    const std::string dir = slash == std::string::npos ? "" : video.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? video : video.substr(slash + 1);
    return dir + "." + name + ".part";
}

// A file marked read-only (the Windows attribute; under Wine a file its
// owner may not write) is not replaced, though a rename could.
bool read_only(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY);
}

bool rename_over(const std::string& from, const std::string& to) {
    if (read_only(native_path(to))) return false;
    return MoveFileExW(native_path(from).c_str(), native_path(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void remove_file(const std::string& typed) { DeleteFileW(native_path(typed).c_str()); }

bool is_file(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The encoder's options for each container, reading YUV4MPEG2 on stdin (as
// tools/encoder-args gives them to Debian's ffmpeg). The frames' colours are
// sRGB pixels (BT.709 primaries, the sRGB curve) turned into limited-range
// BT.601 Y'CbCr, tagged so that players turn them back.
// ffmpeg's output options for a video of extension `ext` (lower case): the
// line of host/out/encoder_args.txt for that kind, else its "*" line.
std::vector<std::wstring> codec_arguments(const std::string& ext) {
    const std::string table = encoder_args_text;
    for (size_t at = 0; at < table.size();) {
        size_t end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        std::vector<std::wstring> words;
        for (size_t w = at; w < end;) {
            const size_t stop = std::min(table.find(' ', w), end);
            if (stop > w) words.push_back(widen(table.substr(w, stop - w)));
            w = stop + 1;
        }
        at = end + 1;
        if (words.empty() || words[0][0] == L'#') continue;
        if (words[0] == widen(ext) || words[0] == L"*") return {words.begin() + 1, words.end()};
    }
    return {};
}

// ---- standard output ------------------------------------------------------

class StdoutTarget : public VideoTarget {
public:
    // `asked`: the user's --video -, not the wrapper's pipe into ffmpeg (the
    // wrapper tells ffmpeg's own reason when it stops reading).
    explicit StdoutTarget(bool asked) : sink_(stdout), asked_(asked) {}
    bool write(const void* data, size_t size) override { return sink_.write(data, size); }
    bool flush() override { return sink_.flush(); }
    std::string finish() override { return sink_.flush() ? "" : "standard output was closed before the last frame"; }
    std::string abandon() override {
        if (!asked_) return "";
        if (interrupted()) return "interrupted; the frame stream on standard output stops short";
        return "--video -: standard output was closed before the last frame (the program reading it stopped)";
    }

private:
    FileSink sink_;
    bool asked_;
};

// ---- a .y4m file ----------------------------------------------------------

class Y4mTarget : public VideoTarget {
public:
    Y4mTarget(std::string video, FILE* f) : video_(std::move(video)), part_(part_name(video_)), file_(f) {}
    ~Y4mTarget() override {
        if (file_) abandon();
        forget_part(native_path(part_));
    }
    static std::unique_ptr<VideoTarget> open(const std::string& video, std::string& error) {
        FILE* f = open_file(part_name(video), "wb");
        if (!f) {
            error = "cannot write " + video + (errno == EACCES ? ": permission denied" : "");
            return nullptr;
        }
        watch_interrupts();
        remove_if_interrupted(native_path(part_name(video)), video);
        return std::make_unique<Y4mTarget>(video, f);
    }
    bool write(const void* data, size_t size) override {
        errno = 0;
        if (interrupted() || std::fwrite(data, 1, size, file_) != size) return false;
        return true;
    }
    bool flush() override { return !interrupted() && std::fflush(file_) == 0; }
    std::string finish() override {
        if (interrupted()) return abandon();
        errno = 0;
        const bool ok = std::fflush(file_) == 0 && std::fclose(file_) == 0;
        file_ = nullptr;
        if (!ok || !rename_over(part_, video_)) {
            const std::string why = errno == ENOSPC ? ": no space left on the device" : "";
            remove_file(part_);
            return "cannot write " + video_ + why;
        }
        return "";
    }
    std::string abandon() override {
        const int e = errno;
        if (file_) std::fclose(file_);
        file_ = nullptr;
        remove_file(part_);
        if (interrupted()) return forget_part(native_path(part_)), interrupted_message(video_);
        return "cannot write " + video_ + (e == ENOSPC ? ": no space left on the device" : "");
    }

private:
    std::string video_, part_;
    FILE* file_;
};

// ---- an ffmpeg.exe child --------------------------------------------------

// The encoder's error output comes through a pipe of our own that is read
// with a time limit (overlapped), never a plain read: a program the encoder
// leaves running (or Wine's own helpers) may hold the pipe's other end open
// after the encoder has exited, and then no end of file ever comes.
HANDLE error_pipe(HANDLE& write_end, SECURITY_ATTRIBUTES& inherit) {
    static std::atomic<unsigned> serial{0};
    const std::wstring name = L"\\\\.\\pipe\\gauge-preview-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial) + L"-" + widen(random_hex(8));
    HANDLE read_end = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 1 << 16, 0, nullptr);
    if (read_end == INVALID_HANDLE_VALUE) return nullptr;
    write_end = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (write_end == INVALID_HANDLE_VALUE) {
        CloseHandle(read_end);
        write_end = nullptr;
        return nullptr;
    }
    return read_end;
}

// How long the encoder's error output may take to end once the encoder has
// exited: what it wrote is in the pipe by then, and read within a moment.
constexpr DWORD error_output_grace_ms = 2000;

class EncoderTarget : public VideoTarget {
public:
    EncoderTarget(const VideoTargetPlan& plan) : video_(plan.video), part_(part_name(plan.video)), ffmpeg_(plan.ffmpeg) {}
    ~EncoderTarget() override {
        if (process_) abandon();
        close_reader();
    }

    std::string start() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE in_read = nullptr, err_write = nullptr;
        if (!CreatePipe(&in_read, &stdin_, &inherit, 1 << 20)) return "cannot make a pipe to " + ffmpeg_;
        stderr_ = error_pipe(err_write, inherit);
        if (!stderr_) {
            CloseHandle(in_read);
            CloseHandle(stdin_);
            stdin_ = nullptr;
            return "cannot make a pipe to " + ffmpeg_;
        }
        // Our own ends stay ours: the encoder sees end of input when we close.
        SetHandleInformation(stdin_, HANDLE_FLAG_INHERIT, 0);
        HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

        std::vector<std::wstring> args = {widen(ffmpeg_), L"-nostdin", L"-hide_banner", L"-loglevel", L"error", L"-y",
                                          L"-f", L"yuv4mpegpipe", L"-i", L"-"};
        for (std::wstring& a : codec_arguments(path_extension(video_))) args.push_back(std::move(a));
        args.push_back(widen(part_));
        std::wstring command = quote_arguments(args);

        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in_read;
        si.hStdOutput = nul;
        si.hStdError = err_write;
        PROCESS_INFORMATION pi{};
        const std::wstring exe = native_path(ffmpeg_);
        watch_interrupts();
        // Started suspended, so that it is in the run's job (ended with this
        // program, Ctrl+C or not) before it can start anything of its own.
        const BOOL ok = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi);
        const DWORD why = GetLastError();
        CloseHandle(in_read);
        CloseHandle(err_write);
        if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
        // A program that is not a Windows one may start without a process
        // to wait for (Wine runs its own system's programs so): refused.
        if (!ok || !pi.hProcess) {
            if (ok && pi.hThread) CloseHandle(pi.hThread);
            CloseHandle(stdin_);
            CloseHandle(stderr_);
            stdin_ = stderr_ = nullptr;
            return "cannot start " + ffmpeg_ +
                   (ok || why == ERROR_BAD_EXE_FORMAT ? ": not a program for this Windows" : "");
        }
        remove_if_interrupted(native_path(part_), video_);
        run_in_job(pi.hProcess, pi.hThread);
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        // What the encoder says, read as it comes so that it never blocks on
        // a full pipe; its last line is the reason of a failure.
        stop_reading_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        read_done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        reader_ = std::thread([this] { read_error_output(); });
        return "";
    }

    bool write(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (size) {
            DWORD n = 0;
            // A plain write into the pipe: it returns once the encoder takes
            // the bytes, or fails once the encoder has gone, which Ctrl+C sees to
            // (it ends the encoder).
            if (interrupted() || !stdin_ || !WriteFile(stdin_, p, DWORD(std::min<size_t>(size, 1 << 20)), &n, nullptr)) return false;
            p += n;
            size -= n;
        }
        return true;
    }
    bool flush() override { return !interrupted(); }

    std::string finish() override {
        if (interrupted()) return abandon();
        const DWORD code = end();
        if (interrupted()) return gone(), interrupted_message(video_);
        if (code != 0) return failed(true);
        if (!is_file(native_path(part_)) || !rename_over(part_, video_)) return failed(false);
        forget_part(native_path(part_));
        return "";
    }

    std::string abandon() override {
        if (!process_) return "";
        // The encoder stopped reading: its reason. We stopped writing: it is
        // not waited for to finish a video nobody wants.
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT && !interrupted()) {
            CloseHandle(stdin_);
            stdin_ = nullptr;
            if (WaitForSingleObject(process_, 2000) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
        }
        const DWORD code = end();
        if (interrupted()) return gone(), interrupted_message(video_);
        return code != 0 ? failed(true) : (gone(), std::string());
    }

private:
    // The part file removed, and no longer the interrupt handler's to remove
    // (nor to tell of: the run tells).
    void gone() {
        remove_file(part_);
        forget_part(native_path(part_));
    }

    void read_error_output() {
        char buf[4096];
        OVERLAPPED ov{};
        ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (;;) {
            ResetEvent(ov.hEvent);
            DWORD n = 0;
            if (!ReadFile(stderr_, buf, sizeof buf, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) break;
            // Until the encoder's output ends, or the run stops listening.
            const HANDLE either[2] = {ov.hEvent, stop_reading_};
            if (WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(stderr_, &ov);
                // The read is over before its buffer goes. Should the system
                // not end it, this thread keeps the buffer and waits for as
                // long as the program runs, touching nothing else; the run
                // goes on without it (close_reader).
                if (WaitForSingleObject(ov.hEvent, 1000) != WAIT_OBJECT_0) {
                    WaitForSingleObject(ov.hEvent, INFINITE);
                    CloseHandle(ov.hEvent);
                    return;
                }
                break;
            }
            if (!GetOverlappedResult(stderr_, &ov, &n, FALSE) || n == 0) break;
            std::lock_guard lock(said_mutex_);
            said_.append(buf, n);
            if (said_.size() > 16384) said_.erase(0, said_.size() - 8192);
        }
        CloseHandle(ov.hEvent);
        SetEvent(read_done_);
    }

    // The encoder has exited: its error output read to its end, or for a
    // moment if something else holds the pipe open.
    void close_reader() {
        if (!reader_.joinable()) return;
        if (WaitForSingleObject(read_done_, error_output_grace_ms) != WAIT_OBJECT_0) SetEvent(stop_reading_);
        // Told, the reader ends at once (its read is cancelled).
        if (WaitForSingleObject(read_done_, 2000) == WAIT_OBJECT_0) reader_.join();
        else reader_.detach();  // a read the system would not cancel: left to end with the program
        CloseHandle(stop_reading_);
        CloseHandle(read_done_);
        stop_reading_ = read_done_ = nullptr;
        if (stderr_) CloseHandle(stderr_);
        stderr_ = nullptr;
    }

    // Closes the stream, waits for the encoder, returns its exit status.
    DWORD end() {
        if (stdin_) CloseHandle(stdin_);
        stdin_ = nullptr;
        // The encoder finishes the video: as long as that takes (a long
        // video's last frames), no bound but Ctrl+C, which ends the encoder
        // and this wait.
        const HANDLE either[2] = {process_, static_cast<HANDLE>(interrupt_event())};
        if (WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0) {
            TerminateProcess(process_, interrupted_status);
            WaitForSingleObject(process_, 2000);
        }
        DWORD code = 1;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        process_ = nullptr;
        close_reader();
        return code;
    }

    // "ffmpeg cannot write flight.mp4: REASON", the reason in the encoder's
    // words of the part file, which the user never named.
    std::string failed(bool ran) {
        remove_file(part_);
        forget_part(native_path(part_));
        std::string said;
        {
            std::lock_guard lock(said_mutex_);
            said = said_;
        }
        std::string last;
        size_t end = said.find_last_not_of("\r\n");
        if (end != std::string::npos) {
            const size_t begin = said.find_last_of('\n', end);
            last = said.substr(begin == std::string::npos ? 0 : begin + 1, end + 1 - (begin == std::string::npos ? 0 : begin + 1));
        }
        for (size_t at; !part_.empty() && (at = last.find(part_)) != std::string::npos;) last.replace(at, part_.size(), video_);
        if (last.empty()) return ffmpeg_ + (ran ? " could not encode " : " wrote no ") + video_;
        return "ffmpeg cannot write " + video_ + ": " + last;
    }

    std::string video_, part_, ffmpeg_;
    HANDLE process_ = nullptr, stdin_ = nullptr, stderr_ = nullptr;
    HANDLE stop_reading_ = nullptr, read_done_ = nullptr;
    std::thread reader_;
    std::mutex said_mutex_;
    std::string said_;
};

}  // namespace

std::wstring quote_arguments(const std::vector<std::wstring>& args) {
    std::wstring line;
    for (const std::wstring& a : args) {
        if (!line.empty()) line += L' ';
        if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
            line += a;
            continue;
        }
        // Backslashes are literal except before a quote: there they double,
        // and the quote gets one more.
        line += L'"';
        size_t slashes = 0;
        for (wchar_t c : a) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

std::string find_ffmpeg() {
    const std::wstring beside = program_folder() + L"\\ffmpeg.exe";
    if (is_file(beside)) return narrow(beside);
    const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (!n) return "";
    std::wstring path(n, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), n));
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find(L';', at);
        if (end == std::wstring::npos) end = path.size();
        std::wstring dir = path.substr(at, end - at);
        at = end + 1;
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
        // An empty or relative entry would mean the current directory.
        if (dir.size() < 3 || !(dir[1] == L':' || (dir[0] == L'\\' && dir[1] == L'\\'))) continue;
        const std::wstring candidate = dir + (dir.back() == L'\\' || dir.back() == L'/' ? L"" : L"\\") + L"ffmpeg.exe";
        if (is_file(candidate)) return narrow(candidate);
    }
    return "";
}

std::string plan_video_target(const std::string& video, const std::string& ffmpeg_option, bool to_stdout,
                              VideoTargetPlan& plan) {
    plan = VideoTargetPlan{};
    plan.video = video;
    const std::string ext = path_extension(video);
    if (video != "-" && path_kind(video) == PathKind::file) {
        if (read_only(native_path(video)))
            return "--video " + video + " is marked read-only, so it is not replaced; clear the mark (its Properties, or "
                   "chmod u+w) or name another file";
        plan.replaces = true;
    }
    if (video == "-" || to_stdout) {
        plan.kind = VideoTargetKind::standard_output;
        // A console takes no frames; any other character device (NUL,
        // /dev/null) takes them as a file does.
        DWORD console_mode;
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (video == "-" && GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &console_mode))
            return "--video - writes the frame stream to standard output, which is this console; send it to a "
                   "program (... --video - | ffmpeg -i - flight.mp4) or a file (> flight.y4m)";
        return "";
    }
    if (ext == "y4m") {
        plan.kind = VideoTargetKind::y4m_file;
        return "";
    }
    plan.kind = VideoTargetKind::encoder;
    if (!ffmpeg_option.empty()) {
        switch (path_kind(ffmpeg_option)) {
        case PathKind::missing: return "--ffmpeg " + ffmpeg_option + ": no such file";
        case PathKind::directory: {
            const std::string inside = join_path(ffmpeg_option, "ffmpeg.exe");
            if (path_kind(inside) != PathKind::file) return "--ffmpeg " + ffmpeg_option + " is a folder without ffmpeg.exe";
            plan.ffmpeg = inside;
            return "";
        }
        case PathKind::file: plan.ffmpeg = ffmpeg_option; return "";
        }
    }
    plan.ffmpeg = find_ffmpeg();
    if (plan.ffmpeg.empty())
        return "--video " + video +
               " needs ffmpeg.exe, which is neither beside gauge-preview.exe nor on PATH: get it from "
               "https://ffmpeg.org/download.html (or name it with --ffmpeg PATH); --video NAME.y4m needs no encoder, "
               "and --video - writes the frames to standard output for any encoder";
    return "";
}

std::unique_ptr<VideoTarget> VideoTarget::open(const VideoTargetPlan& plan, std::string& error) {
    error.clear();
    switch (plan.kind) {
    case VideoTargetKind::standard_output: return std::make_unique<StdoutTarget>(plan.video == "-");
    case VideoTargetKind::y4m_file: return Y4mTarget::open(plan.video, error);
    case VideoTargetKind::encoder: break;
    }
    auto t = std::make_unique<EncoderTarget>(plan);
    error = t->start();
    if (!error.empty()) return nullptr;
    return t;
}

}  // namespace preview
