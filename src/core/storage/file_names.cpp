#include "storage/file_names.h"

#include "model/messages.h"
#include "prompt.h"
#include "session.h"

namespace vestora {

namespace {

constexpr int kFileDoesNotExist = 20;
constexpr int kFileExists = 19;

// An empty folder stays empty: the name is then relative to the current one.
std::string WithSlash(std::string_view dir) {
    std::string d(dir);
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

}  // namespace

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

std::string StripExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

int CheckFileName(Session& session, const std::string& name, const std::string& path, FileOp op) {
    if (name.empty()) {
        ShowMessage(session, kFileDoesNotExist, Style::Exclamation, "[null string]");
        return 0;
    }
    const std::string full = WithSlash(path) + name;
    const bool exists = session.files().Exists(full);
    if (exists && op == FileOp::SaveAs) {
        const Answer a =
            ShowMessage(session, kFileExists, Style::Information + Style::OkCancel, full);
        return a == Answer::Ok ? 1 : 0;
    }
    if (!exists && op == FileOp::Open) {
        ShowMessage(session, kFileDoesNotExist, Style::Exclamation, full);
        return 0;
    }
    return 1;
}

}  // namespace vestora
