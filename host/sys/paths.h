// Paths as the user typed them. The program keeps every path in the form it
// was given (UTF-8) for its messages and turns it into the platform's wide
// form only where it calls the file system: under Wine an absolute unix path
// ("/tmp/x") is mapped to the drive that holds it, so the wrapper passes the
// user's arguments through untouched.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace preview {

// The program's arguments (without the program name), in UTF-8.
std::vector<std::string> utf8_arguments();

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

// The path to hand to the platform's wide-character file functions.
std::wstring native_path(const std::string& typed);

// The folder that holds the running program, without a trailing separator.
std::wstring program_folder();

enum class PathKind { missing, file, directory };
PathKind path_kind(const std::string& typed);
// Why the file an option names cannot be read as one: "--map PATH: no such
// file", "--map PATH is a directory"; "" when it is a file.
std::string input_file_problem(const std::string& option, const std::string& typed);

// `name` inside `dir`, joined with the separator the directory was typed with.
std::string join_path(const std::string& dir, const std::string& name);
// The last component without its extension ("panel" for "a/b/panel.cfg").
std::string path_stem(const std::string& path);
// The extension in lower case, without the dot ("" if none).
std::string path_extension(const std::string& path);

bool read_whole_file(const std::string& typed, std::string& out);
// The size in bytes of the file `typed` names; nothing when it is no file.
std::optional<uint64_t> file_size(const std::string& typed);
// Creates the directory (and its missing parents). "" or what is wrong,
// to follow the path: "is a file, not a directory", or for a parent
// ": PARENT is a file, not a directory".
std::string make_directories(const std::string& typed);

FILE* open_file(const std::string& typed, const char* mode);

}  // namespace preview
