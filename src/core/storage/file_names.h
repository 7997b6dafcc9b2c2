// The names the file commands work with: a name given on the command line or
// by a caller split into its folder and file name.
#pragma once

#include <string>
#include <string_view>

namespace vestora {

// A file operation; it selects the checks of CheckFileName and the file
// dialog's set-up (forms/file_dialog_rules.h).
enum class FileOp : int { Open = 0, SaveAs = 1, Save = 2, Print = 3 };

inline constexpr const char* kAccountExtension = ".kvt";
inline constexpr const char* kExportExtension = ".csv";

struct GivenName {
    std::string FilePath;  // the folder, ending with "/" (empty: the current folder)
    std::string FileName;  // the name without folder
    std::string Full() const { return FilePath + FileName; }
};

// A given name: the folder is the text before its last "/" (the start folder
// when there is none), the name the text after it; when the whole text holds
// no ".", extension is appended to the name (not to an empty one).
GivenName ParseGivenName(std::string_view text, std::string_view startDir,
                         std::string_view extension = kAccountExtension);

// The part of path after its last "/" (the whole path when it has none).
std::string FileNameOf(std::string_view path);

// The part of path up to and with its last "/" ("" when it has none).
std::string FolderPartOf(std::string_view path);

// path with extension appended when its name part holds no "." (a name
// typed without one takes the kind the dialog asked for).
std::string WithDefaultExtension(std::string_view path, std::string_view extension);

// The name up to its last "." (the whole name when it has none). A "." that
// begins the name (a hidden file's) starts no extension: ".kvt" stays ".kvt",
// ".x.kvt" gives ".x".
std::string StripExtension(std::string_view name);

// The folder dir with a "/" at its end; an empty folder stays empty (a name
// is then relative to the current one).
std::string WithSlash(std::string_view dir);

// Whether two names lead to one file: the same file for names that exist,
// else the same place once made absolute, "." and ".." and links resolved as
// far as they exist. Looks at the real disk.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vestora
