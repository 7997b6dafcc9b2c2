/*
 * Turns the dialog's answer into a folder and name, and decides whether the operation may go on.
 * AskForName repeats the dialog until AcceptDialogName finds the folder or the person cancels. The
 * file itself is checked separately by CheckFileName, which PrintReportToFile runs before writing
 * but AskFileName does not run. Of these functions, only AskFileName assigns to session.file.
 */
#include "forms/file_dialog_rules.h"

#include "model/messages.h"
#include "prompt.h"
#include "session.h"
#include "session_files.h"
#include "disk_error_box.h"
#include "storage/disk_errors.h"

namespace vestora {

namespace {

constexpr int kMsgFileExists = 19;
constexpr int kFileDoesNotExist = 20;

}  // namespace

std::string_view ExtensionFor(FileOp op) {
    return op == FileOp::Print ? kExportExtension : kAccountExtension;
}

FileDialogRequest FileDialogRequestFor(const Session& session, FileOp op) {
    FileDialogRequest r;
    r.op = op;
    switch (op) {
        case FileOp::Open: r.title = "File Open"; break;
        case FileOp::Print: r.title = "File Print"; break;
        case FileOp::SaveAs:
        case FileOp::Save: r.title = "File Save As"; break;
    }
    // Built from ExtensionFor, as is the extension SplitWithExtension appends, so a completed name
    // matches the filter.
    r.filter = std::string("*") + std::string(ExtensionFor(op));
    std::string folder = session.file.FilePath;
    // "/plans/" becomes "/plans"; the size test keeps the root "/" from turning empty and falling
    // back to StartDir.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    r.folder = folder.empty() ? session.startup.StartDir : folder;
    return r;
}

GivenName SplitWithExtension(std::string_view text, std::string_view startDir, FileOp op) {
    GivenName g = ParseGivenName(text, startDir, "");
    // For Open, "plan" becomes "plan.kvt", while "plan.old" stays as typed. An empty name stays
    // empty, so CheckFileName can still refuse it.
    if (!g.FileName.empty() && g.FileName.find('.') == std::string::npos) g.FileName += ExtensionFor(op);
    return g;
}

std::optional<GivenName> AcceptDialogName(Session& session, FileOp op, std::string_view accepted) {
    GivenName g = SplitWithExtension(accepted, session.startup.StartDir, op);
    // "folder/." exists only when the folder does and is a folder.
    const std::string folder = g.FilePath.empty() ? std::string(".") : g.FilePath + ".";
    if (!session.files().Exists(folder)) {
        DiskErrorChoice(session, kErrPathNotFound);
        return std::nullopt;
    }
    return g;
}

bool MayReplaceFile(Session& session, const std::string& full) {
    if (!session.files().Exists(full)) return true;
    return ShowMessage(session.prompt(), kMsgFileExists, Style::Information + Style::OkCancel, full) == Answer::Ok;
}

NameCheck CheckFileName(Session& session, const std::string& name, const std::string& path, FileOp op) {
    // Tested before the path is joined, since a full name without a file part would name the
    // folder.
    if (name.empty()) {
        ShowMessage(session.prompt(), kFileDoesNotExist, Style::Exclamation, "[null string]");
        return NameCheck::Refused;
    }
    const std::string full = WithSlash(path) + name;
    const bool exists = session.files().Exists(full);
    // Save is left out: it overwrites an existing file without asking and falls through to
    // Accepted.
    if (exists && (op == FileOp::SaveAs || op == FileOp::Print))
        return MayReplaceFile(session, full) ? NameCheck::Accepted : NameCheck::Refused;
    if (!exists && op == FileOp::Open) {
        ShowMessage(session.prompt(), kFileDoesNotExist, Style::Exclamation, full);
        return NameCheck::Refused;
    }
    return NameCheck::Accepted;
}

std::optional<GivenName> AskForName(Session& session, FileDialog& dialog, FileOp op) {
    FileDialogRequest request = FileDialogRequestFor(session, op);
    for (;;) {
        const std::optional<std::string> accepted = dialog.Ask(request);
        if (!accepted) return std::nullopt;
        if (std::optional<GivenName> g = AcceptDialogName(session, op, *accepted)) return g;
        // The text goes back as typed, not as split, so the person can correct it; title, folder
        // and filter stay the same.
        request.selection = *accepted;
    }
}

bool AskFileName(Session& session, FileDialog& dialog, FileOp op) {
    FileState& f = session.file;
    // Must run before the assignments below, because the dialog's opening folder is taken from the
    // old FilePath.
    const std::optional<GivenName> g = AskForName(session, dialog, op);
    f.FileName = g ? g->FileName : std::string();
    f.FilePath = g ? g->FilePath : std::string();
    return g.has_value();
}

bool PrintReportToFile(Session& session, FileDialog& dialog,
                       const std::function<bool(const std::string& full)>& write) {
    const std::optional<GivenName> g = AskForName(session, dialog, FileOp::Print);
    // The test of g comes first, as a cancelled dialog leaves no name to read.
    if (!g || CheckFileName(session, g->FileName, g->FilePath, FileOp::Print) != NameCheck::Accepted) return false;
    return write(g->Full());
}

}  // namespace vestora
