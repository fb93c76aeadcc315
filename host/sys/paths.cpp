/*
 * Translates between UTF-8 and the platform's wide strings, and answers questions about files.
 * Functions that take a typed path pass it through native_path just before the system call, while
 * their messages keep the typed form. Joining a path and taking its stem or extension work on the
 * text alone and never touch the disk.
 */
#include "host/sys/paths.h"


#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "common/text.h"

namespace preview {

// The first call only measures and the second fills the buffer. The length is passed explicitly,
// so no terminator is counted. Empty input returns early because the API treats a length of zero
// as an error.
std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// Measures, then converts, as widen does. The last two arguments have to be null for CP_UTF8, or
// the call fails.
std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::vector<std::string> utf8_arguments() {
    int argc = 0;
    // The wide command line is read because a narrow argv goes through the ANSI code page and can
    // lose characters. The array and its strings are one block, released by a single LocalFree.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) out.push_back(narrow(argv[i]));
    LocalFree(argv);
    return out;
}

std::wstring native_path(const std::string& typed) {
    // Wine's own mapping of a unix path to a drive path, when we run under it.
    using DosName = WCHAR*(CDECL*)(const char*);
    // Looked up once, on first use. The export exists only under Wine, so on Windows the pointer
    // is null and every path is simply widened.
    static const DosName dos_name = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_dos_file_name")));
    if (dos_name && !typed.empty() && typed[0] == '/') {
        if (WCHAR* w = dos_name(typed.c_str())) {
            std::wstring r(w);
            // Wine allocates the returned name on the process heap, so it is copied and then freed
            // there. A null result falls through to plain widening.
            HeapFree(GetProcessHeap(), 0, w);
            return r;
        }
    }
    return widen(typed);
}

// `missing` covers any failure of the attribute query, also a path that may not be looked at.
// Whatever exists and is no directory counts as `file`.
PathKind path_kind(const std::string& typed) {
    const DWORD a = GetFileAttributesW(native_path(typed).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::directory : PathKind::file;
}

std::string input_file_problem(const std::string& option, const std::string& typed) {
    const PathKind kind = path_kind(typed);
    if (kind == PathKind::directory) return option + " " + typed + " is a directory";
    // A pipe or a device (NUL, a FIFO seen through Wine) can keep a
    // reader waiting forever: refused before it is read. Opened for no
    // access, which never waits, only to ask what it is.
    const HANDLE h = CreateFileW(native_path(typed).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // This runs before the `missing` answer, so a device whose attributes cannot be read still
    // gets the message about devices. A file that exists but does not open here is not reported.
    if (h != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(h);
        CloseHandle(h);
        if (type != FILE_TYPE_DISK) return option + " " + typed + ": not a regular file (a pipe or device?)";
    }
    if (kind == PathKind::missing) return option + " " + typed + ": no such file";
    return "";
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    // Backslash is used only if the directory has backslashes and no slash: "C:\out" joins with
    // "\", "C:\a/b" with "/". A trailing separator is not doubled.
    const bool back = dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos;
    const char last = dir.back();
    return dir + (last == '\\' || last == '/' ? "" : back ? "\\" : "/") + name;
}

std::string path_stem(const std::string& path) {
    std::string s = path;
    const auto slash = s.find_last_of("\\/");
    if (slash != std::string::npos) s = s.substr(slash + 1);
    const auto dot = s.find_last_of('.');
    // Only the last extension goes, so "a.tar.gz" gives "a.tar". A dot at the front is kept:
    // ".cfg" stays ".cfg".
    if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
    return s;
}

std::string path_extension(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    const auto dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder: "a.b/c" has no extension. Unlike in
    // path_stem, a leading dot counts here, so ".cfg" gives "cfg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return common::lower(path.substr(dot + 1));
}

FILE* open_file(const std::string& typed, const char* mode) {
    return _wfopen(native_path(typed).c_str(), widen(mode).c_str());
}

std::optional<uint64_t> file_size(const std::string& typed) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(native_path(typed).c_str(), GetFileExInfoStandard, &a) || (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    return uint64_t(a.nFileSizeHigh) << 32 | a.nFileSizeLow;
}

// `out` is untouched if the file cannot be opened, but holds the part already read if reading
// fails midway.
bool read_whole_file(const std::string& typed, std::string& out) {
    if (path_kind(typed) != PathKind::file) return false;
    FILE* f = open_file(typed, "rb");
    if (!f) return false;
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and has to be
    // asked before fclose.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// CreateDirectoryW makes one level only, so the function calls itself for the parent first. For
// "C:\a\b" it goes up to "C:\a" and stops there, because the bare drive "C:" is skipped.
std::string make_directories(const std::string& typed) {
    switch (path_kind(typed)) {
    case PathKind::directory: return "";
    case PathKind::file: return "is a file, not a directory";
    case PathKind::missing: break;
    }
    const auto slash = typed.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = typed.substr(0, slash);
        if (!(parent.size() == 2 && parent[1] == ':')) {
            // The parent's problem names the parent: "--out afile/sub: afile
            // is a file, not a directory".
            const std::string err = make_directories(parent);
            // A leading ":" means a deeper call has already named the parent at fault, so the text
            // is passed up unchanged.
            if (!err.empty()) return err[0] == ':' ? err : ": " + parent + " " + err;
        }
    }
    // Already existing is success: another process may have made it meanwhile, and for "out/" the
    // call for the parent "out" has just done so.
    if (CreateDirectoryW(native_path(typed).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return "";
    return GetLastError() == ERROR_ACCESS_DENIED ? "cannot be created: permission denied" : "cannot be created";
}

std::wstring program_folder() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
        // A path that does not fit returns the full buffer size, so only a smaller count means it
        // is complete; otherwise 260 characters become 520, and so on. A failure returns 0, which
        // leads to "." below.
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    const auto slash = self.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : self.substr(0, slash);
}

}  // namespace preview
