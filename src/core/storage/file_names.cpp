/*
 * Works on paths as plain text, cutting at the last "/" or "." without asking whether anything
 * exists; SameFile is the exception and consults the disk. ParseGivenName is built on WithSlash,
 * so that its folder and name can simply be joined, and WithDefaultExtension on FileNameOf.
 */
#include "storage/file_names.h"

#include <filesystem>
#include <system_error>

namespace vestora {

std::string FolderPartOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Fails with ec set when a name does not exist; that counts as "not proven the same", and the
    // resolved paths decide.
    if (std::filesystem::equivalent(a, b, ec)) return true;
    const auto canonical = [](const std::string& p) {
        std::error_code e;
        std::filesystem::path c = std::filesystem::weakly_canonical(std::filesystem::absolute(p, e), e);
        // When resolving fails, the path as given is compared, with only its "." and ".." folded.
        return e ? std::filesystem::path(p).lexically_normal() : c;
    };
    return canonical(a) == canonical(b);
}

std::string WithSlash(std::string_view dir) {
    std::string d(dir);
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

GivenName ParseGivenName(std::string_view text, std::string_view startDir,
                         std::string_view extension) {
    GivenName given;
    const std::size_t slash = text.rfind('/');
    std::string dir;
    if (slash == std::string_view::npos) {
        given.FileName = std::string(text);
    } else {
        // A name in the root folder keeps its "/" as the folder.
        dir = std::string(text.substr(0, slash == 0 ? 1 : slash));
        given.FileName = std::string(text.substr(slash + 1));
    }
    given.FilePath = WithSlash(dir.empty() ? startDir : std::string_view(dir));
    // A folder alone names no file: it stays without a name, which the checks refuse.
    if (text.find('.') == std::string_view::npos && !given.FileName.empty())
        given.FileName += extension;
    return given;
}

std::string FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string WithDefaultExtension(std::string_view path, std::string_view extension) {
    std::string out(path);
    // Only the name part is searched: "my.dir/x" with ".csv" gives "my.dir/x.csv".
    if (FileNameOf(path).find('.') == std::string::npos) out += extension;
    return out;
}

// Expects a name without its folder: "a.b/c" would be cut to "a".
std::string StripExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

}  // namespace vestora
