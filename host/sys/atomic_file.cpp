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
    case ERROR_ACCESS_DENIED:
        return "this user may not write there; run gauge-preview as administrator, or copy the panel folder somewhere "
               "you may write (Documents, say) and use it from there";
    case ERROR_FILE_READ_ONLY: return "it is marked read-only; clear the mark (its Properties, or chmod u+w) to let it be replaced";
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
// created only if nothing (not even a link) has that name. It stays open
// (`held`) until it is renamed into place, shared for that rename alone: no
// one else can open it meanwhile, which tells it from the leftover of a run
// that was killed (remove_stale_temporaries).
bool write_temporary(const std::wstring& target, const std::string& bytes, std::wstring& temp, Handle& held,
                     BY_HANDLE_FILE_INFORMATION* info, uint32_t& error) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = target + L"." + widen(random_hex(8)) + L".saving";
        held.h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held.h == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return false;
        }
        const bool ok = write_all(held.h, bytes) && (!info || GetFileInformationByHandle(held.h, info));
        error = ok ? 0 : GetLastError();
        if (!ok) {
            held.close();
            DeleteFileW(temp.c_str());
        }
        return ok;
    }
    return false;
}

// A file marked read-only (the Windows attribute; under Wine a file its
// owner may not write) is never replaced, though a rename could.
bool read_only(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY);
}

bool rename_over(Handle& held, const std::wstring& temp, const std::wstring& target, uint32_t& error) {
    if (read_only(target)) {
        held.close();
        DeleteFileW(temp.c_str());
        error = ERROR_FILE_READ_ONLY;
        return false;
    }
    const bool ok = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    error = ok ? 0 : GetLastError();
    held.close();
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

// The folder part of a platform path and the name after it.
void split_path(const std::wstring& path, std::wstring& dir, std::wstring& name) {
    const size_t slash = path.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? L"." : path.substr(0, slash);
    name = slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Removes the temporary files of `target` (NAME.<16 hex digits>.saving)
// that no one holds open: those a killed run left. One that another running
// program is writing cannot be opened to be deleted, and stays.
size_t remove_temporaries_of(const std::wstring& target) {
    std::wstring dir, name;
    split_path(target, dir, name);
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((dir + L"\\" + name + L".*.saving").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    size_t removed = 0;
    do {
        const std::wstring f = found.cFileName;
        const std::wstring middle = f.substr(name.size(), f.size() - name.size());  // ".<hex>.saving"
        if (middle.size() != 1 + 16 + 7 || middle[0] != L'.' || middle.compare(17, 7, L".saving") != 0 ||
            middle.find_first_not_of(L"0123456789abcdef", 1) != 17 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const std::wstring path = dir + L"\\" + f;
        // Shared with no one: fails while another program has it open.
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        CloseHandle(h);
        ++removed;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return removed;
}

}  // namespace

bool replace_whole_file(const std::wstring& target, const std::string& bytes, uint32_t& error) {
    if (read_only(target)) {
        error = ERROR_FILE_READ_ONLY;
        return false;
    }
    std::wstring temp;
    Handle held;
    return write_temporary(target, bytes, temp, held, nullptr, error) && rename_over(held, temp, target, error);
}

bool create_whole_file(const std::wstring& target, const std::string& bytes, uint32_t& error) {
    std::wstring temp;
    Handle held;
    if (!write_temporary(target, bytes, temp, held, nullptr, error)) return false;
    // Without MOVEFILE_REPLACE_EXISTING the rename fails if the name is taken.
    const bool ok = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    error = ok ? 0 : GetLastError();
    if (error == ERROR_FILE_EXISTS) error = ERROR_ALREADY_EXISTS;
    held.close();
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

size_t remove_stale_temporaries(const std::string& path) {
    const std::wstring typed = native_path(path);
    size_t removed = remove_temporaries_of(typed) + remove_temporaries_of(typed + L".bak");
    // A link's file is written beside the file it leads to.
    Handle h{CreateFileW(typed.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr)};
    if (h.h != INVALID_HANDLE_VALUE) {
        std::wstring final_path(32768, L'\0');
        const DWORD n = GetFinalPathNameByHandleW(h.h, final_path.data(), DWORD(final_path.size()), FILE_NAME_NORMALIZED);
        if (n > 0 && n < final_path.size() && final_path.substr(0, n) != typed) removed += remove_temporaries_of(final_path.substr(0, n));
    }
    return removed;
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
    BY_HANDLE_FILE_INFORMATION mine{};
    if (GetFileInformationByHandle(h.h, &mine) && (mine.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        return {SaveResult::read_only, path + " is marked read-only, so it is not overwritten; your moves are kept. Clear the mark "
                                              "(its Properties, or chmod u+w) and save again."};
    // What killed runs left beside it goes now.
    remove_stale_temporaries(path);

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
    Handle held;
    BY_HANDLE_FILE_INFORMATION written{};
    if (!write_temporary(target, text, temp, held, &written, error)) return failed("cannot write beside " + path, error);
    UnlockFileEx(h.h, 0, MAXDWORD, MAXDWORD, &whole);
    h.close();
    if (!rename_over(held, temp, target, error)) return failed("cannot replace " + path, error);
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
    errno = last == ERROR_DISK_FULL || last == ERROR_HANDLE_DISK_FULL ? ENOSPC
            : last == ERROR_ACCESS_DENIED                               ? EACCES
            : last == ERROR_FILE_READ_ONLY                              ? EROFS
                                                                        : 0;
    return false;
}

}  // namespace preview
