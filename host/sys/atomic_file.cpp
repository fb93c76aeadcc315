#include "host/sys/atomic_file.h"

#include <windows.h>

#include <cerrno>

#include "host/sys/paths.h"
#include "host/sys/random.h"

namespace preview {

std::string file_error_words(uint32_t error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_ACCESS_DENIED: return "no permission to write it (or it is read-only)";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "another program has it open";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "it no longer exists";
    default: return "error " + std::to_string(error);
    }
}

namespace {

bool write_all(HANDLE h, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        DWORD n = 0;
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 24));
        if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return FlushFileBuffers(h);
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    void close() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    ~Handle() { close(); }
};

// The temporary file: beside `target`, named after it with a random part,
// created only if nothing (not even a link) has that name.
bool write_temporary(const std::wstring& target, const std::string& bytes, std::wstring& temp, BY_HANDLE_FILE_INFORMATION* info,
                     uint32_t& error) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = target + L"." + widen(random_hex(8)) + L".saving";
        Handle t{CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (t.h == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return false;
        }
        const bool ok = write_all(t.h, bytes) && (!info || GetFileInformationByHandle(t.h, info));
        error = ok ? 0 : GetLastError();
        t.close();
        if (!ok) DeleteFileW(temp.c_str());
        return ok;
    }
    return false;
}

bool rename_over(const std::wstring& temp, const std::wstring& target, uint32_t& error) {
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = GetLastError();
    DeleteFileW(temp.c_str());
    return false;
}

}  // namespace

bool replace_whole_file(const std::wstring& target, const std::string& bytes, uint32_t& error) {
    std::wstring temp;
    return write_temporary(target, bytes, temp, nullptr, error) && rename_over(temp, target, error);
}

SaveResult save_checked(const std::string& path, const std::string& expected, const std::string& text, const std::string& backup) {
    auto failed = [](std::string what, uint32_t error) { return SaveResult{SaveResult::write_failed, what + ": " + file_error_words(error)}; };
    Handle h{CreateFileW(native_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (h.h == INVALID_HANDLE_VALUE) return {SaveResult::unreadable, "cannot save to " + path + ": " + file_error_words(GetLastError())};
    OVERLAPPED whole{};
    if (!LockFileEx(h.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) &&
        GetLastError() == ERROR_LOCK_VIOLATION)
        return {SaveResult::unreadable, "cannot save to " + path + ": another program has it locked"};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.h, &size) || size.QuadPart > (64 << 20))
        return {SaveResult::unreadable, "cannot read " + path + " to check it before saving"};
    std::string now(size_t(size.QuadPart), '\0');
    DWORD got = 0;
    if (!now.empty() && (!ReadFile(h.h, now.data(), DWORD(now.size()), &got, nullptr) || got != now.size()))
        return {SaveResult::unreadable, "cannot read " + path + " to check it before saving"};
    if (now != expected) return {SaveResult::changed_on_disk, ""};
    if (text == now) return {SaveResult::unchanged, ""};

    // The file the name leads to, links followed.
    std::wstring target = native_path(path);
    {
        std::wstring final_path(32768, L'\0');
        const DWORD n = GetFinalPathNameByHandleW(h.h, final_path.data(), DWORD(final_path.size()), FILE_NAME_NORMALIZED);
        if (n > 0 && n < final_path.size()) target = final_path.substr(0, n);
    }

    uint32_t error = 0;
    if (!replace_whole_file(native_path(backup), now, error)) return failed("cannot keep a backup in " + backup, error);

    std::wstring temp;
    BY_HANDLE_FILE_INFORMATION written{};
    if (!write_temporary(target, text, temp, &written, error)) return failed("cannot write beside " + path, error);
    UnlockFileEx(h.h, 0, MAXDWORD, MAXDWORD, &whole);
    h.close();
    if (!rename_over(temp, target, error)) return failed("cannot replace " + path, error);
    // Still the file we wrote at that name?
    Handle again{CreateFileW(native_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
    BY_HANDLE_FILE_INFORMATION theirs{};
    if (again.h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(again.h, &theirs) || !same_file(written, theirs))
        return {SaveResult::replaced_meanwhile, ""};
    return {SaveResult::saved, ""};
}

bool write_whole_file(const std::string& typed, const std::string& bytes) {
    // Beside the file under a name no one can guess, renamed into place
    // (host/sys/atomic_file.h): a link planted under the temporary name is never
    // followed. Win32 calls rather than stdio: only GetLastError tells a full disk.
    uint32_t last = 0;
    if (replace_whole_file(native_path(typed), bytes, last)) return true;
    errno = last == ERROR_DISK_FULL || last == ERROR_HANDLE_DISK_FULL ? ENOSPC : last == ERROR_ACCESS_DENIED ? EACCES : 0;
    return false;
}

}  // namespace preview
