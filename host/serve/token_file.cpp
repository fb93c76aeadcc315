/*
 * Keeps one access token per panel file on disk and hands the same one back on later runs. The
 * panel's path is hashed into a file name; a well-formed token found there is returned, otherwise
 * a new random one is written to a file that only the current user may open. Each failure to keep
 * one ends in an empty string and a note, and the caller in server.cpp then makes a token for that
 * run alone.
 */
#include "host/serve/token_file.h"

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <cwctype>
#include <memory>

#include "common/text.h"
#include "host/sys/atomic_file.h"
#include "host/sys/random.h"
#include "host/sys/paths.h"

namespace preview::serve {

namespace {

constexpr size_t token_bytes = 16;

// Access for the user running the server alone, inherited by what a folder
// holds: its SID from the process's token, as a security descriptor.
struct OwnerOnly {
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Points into sd once the constructor succeeds, so this object must outlive the calls that are
    // given it.
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    OwnerOnly() {
        HANDLE process = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process)) return;
        DWORD size = 0;
        // Called without a buffer, this only reports the size needed.
        GetTokenInformation(process, TokenUser, nullptr, 0, &size);
        // The SID read below points into this buffer, so it has to live until the SID is turned
        // into text.
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[size ? size : 1]);
        LPWSTR sid = nullptr;
        if (size && GetTokenInformation(process, TokenUser, buffer.get(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid)) {
            // P keeps out entries inherited from the parent folder, OICI passes this one on to
            // files and subfolders, and FA grants full access to the one SID named.
            const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
            if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) sa.lpSecurityDescriptor = sd;
            LocalFree(sid);
        }
        CloseHandle(process);
    }
    ~OwnerOnly() {
        if (sd) LocalFree(sd);
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    bool ok() const { return sa.lpSecurityDescriptor != nullptr; }
};

std::wstring tokens_folder() {
    wchar_t base[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base))) return L"";
    return std::wstring(base) + L"\\gauge-preview\\tokens";
}

bool well_formed(const std::string& t) {
    // 32 lower-case hex digits, two for each of the 16 bytes.
    return t.size() == 2 * token_bytes && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::wstring token_file(const std::string& panel) {
    const std::wstring folder = tokens_folder();
    if (folder.empty()) return L"";
    // The full path, in one case, hashed (FNV-1a): the same file however it was typed.
    std::wstring full(32768, L'\0');
    const DWORD n = GetFullPathNameW(native_path(panel).c_str(), DWORD(full.size()), full.data(), nullptr);
    // The call returns 0 on failure and the size needed when the buffer is too small; both empty
    // the string, and the path as typed is hashed instead.
    full.resize(n > 0 && n < full.size() ? n : 0);
    if (full.empty()) full = native_path(panel);
    uint64_t h = 1469598103934665603ull;
    for (wchar_t c : full) {
        h ^= uint64_t(std::towlower(c));
        h *= 1099511628211ull;
    }
    char name[40];
    // Kept tokens are found by this name alone, so a change to the hash or the format would give
    // open pages a token the next run no longer knows.
    std::snprintf(name, sizeof name, "\\panel-%016llx.token", static_cast<unsigned long long>(h));
    return folder + widen(name);
}

std::string kept_token(const std::string& panel, std::string& note) {
    const std::wstring file = token_file(panel);
    if (file.empty()) {
        note = "no folder for the user's application data: the page's token lasts this run only";
        return "";
    }
    // One already kept is taken as it stands.
    auto read = [&file](std::string& out) {
        HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        // Room for the 32 digits and a line end; longer text fails the length check.
        char buf[64];
        DWORD got = 0;
        const bool ok = ReadFile(h, buf, sizeof buf, &got, nullptr);
        CloseHandle(h);
        out.assign(buf, ok ? got : 0);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return well_formed(out);
    };
    std::string token;
    if (read(token)) return token;
    // Made only when a new file is needed, so reading a kept token does not depend on it.
    const OwnerOnly owner;
    if (!owner.ok()) {
        note = "cannot make a file readable by this user alone: the page's token lasts this run only";
        return "";
    }
    const std::wstring folder = file.substr(0, file.rfind(L'\\'));
    const std::wstring parent = folder.substr(0, folder.rfind(L'\\'));
    // CreateDirectoryW makes one level at a time, so the parent comes first. Results are not
    // checked: a folder that exists is the usual case and keeps the access it has, and a real
    // failure shows when the file is created.
    CreateDirectoryW(parent.c_str(), const_cast<SECURITY_ATTRIBUTES*>(&owner.sa));
    CreateDirectoryW(folder.c_str(), const_cast<SECURITY_ATTRIBUTES*>(&owner.sa));
    // A file left unreadable or damaged is replaced; one made meanwhile by
    // another run on the same file is taken.
    DeleteFileW(file.c_str());
    // CREATE_NEW fails on an existing file instead of opening it, and sharing nothing keeps other
    // runs from reading a half-written token.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, const_cast<SECURITY_ATTRIBUTES*>(&owner.sa), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (read(token)) return token;
        note = "cannot keep the page's token in " + narrow(file) + ": " + file_error_words(GetLastError()) + "; it lasts this run only";
        return "";
    }
    token = random_hex(token_bytes);
    const std::string line = token + "\n";
    DWORD wrote = 0;
    // Flushed before the token is handed out, and a short write counts as a failure.
    const bool ok = WriteFile(h, line.data(), DWORD(line.size()), &wrote, nullptr) && wrote == line.size() && FlushFileBuffers(h);
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(file.c_str());
        note = "cannot keep the page's token in " + narrow(file) + "; it lasts this run only";
        return "";
    }
    return token;
}

}  // namespace preview::serve
