// Replacing a file's bytes so that the name always leads to a whole file:
// the new bytes go into a temporary file created beside it (exclusively,
// under a name no one can guess, so a link planted under that name is never
// followed), are flushed to the disk, and the temporary file is renamed
// over the old one. A kill at any instant leaves the old bytes or the new,
// never a part of either. The same holds for the backup copy a save keeps,
// and for every picture and file the preview host writes (write_whole_file).
#pragma once

#include <cstdint>
#include <string>

namespace preview {

// Why a file call failed, in words ("the disk is full", ...), from the
// platform's error number.
std::string file_error_words(uint32_t error);

// Writes `bytes` into a new temporary file in the directory of `target`
// (a platform path) and renames it over `target`. A link at `target` is
// replaced by the file, not followed. On failure nothing at `target`
// changes, no temporary file is left, and `error` holds the platform's
// error number (ERROR_FILE_READ_ONLY for a file marked read-only, which is
// never replaced).
bool replace_whole_file(const std::wstring& target, const std::string& bytes, uint32_t& error);

// As replace_whole_file, for a file that must not exist yet: the temporary
// file is renamed to `target` only if nothing is there, so a file another
// program made meanwhile is never replaced (then `error` is
// ERROR_ALREADY_EXISTS, and no temporary file is left).
bool create_whole_file(const std::wstring& target, const std::string& bytes, uint32_t& error);

// Removes the temporary files that killed runs left beside the file `path`
// (as typed) and its backup FILE.bak, never one that a running program is
// writing; the count removed. Each save does so too.
size_t remove_stale_temporaries(const std::string& path);

// Writes through a temporary file beside it, renamed into place, so a
// failed write leaves no partial file; errno says why (ENOSPC: the disk is
// full, EACCES: this user may not write there, EROFS: the file is marked
// read-only, and is not replaced).
// The path is as the user typed it.
bool write_whole_file(const std::string& typed, const std::string& bytes);


// What a save did.
struct SaveResult {
    enum Status {
        saved,
        unchanged,       // the new text is the text on disk: nothing written
        changed_on_disk,  // the file no longer holds `expected`
        replaced_meanwhile,  // another program replaced the file while saving
        unreadable,      // the file cannot be opened, locked or read to check it
        read_only,       // the file is marked read-only: left as it is
        write_failed,    // the backup or the new text could not be written
    } status = unreadable;
    std::string detail;  // for read_only and the last two: what could not be done and why
};

// Saves `text` to the file that `path` (as the user typed it) leads to,
// provided the file still holds `expected`: keeps `expected` in `backup`
// first (itself written beside and renamed into place), then replaces the
// file the name finally leads to, links followed, so a link stays a link.
// From the check to the rename no other Windows program may write the file.
SaveResult save_checked(const std::string& path, const std::string& expected, const std::string& text, const std::string& backup);

}  // namespace preview
