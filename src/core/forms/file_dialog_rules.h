// The file dialog as the file commands and the exports use it: what it shows
// for each operation, and the checks on the name it gives back.
#pragma once

#include "storage/file_names.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vestora {

class Session;

// What the file dialog shows for one operation.
struct FileDialogRequest {
    FileOp op = FileOp::Open;
    std::string title;      // "File Open", "File Save As" or "File Print"
    std::string folder;     // the folder it opens in
    std::string filter;     // "*.kvt" or "*.csv", matched without regard to case
    std::string selection;  // the name shown in its name box ("" at first)
};

// The program's file dialog as the commands see it; the program shows a real
// one, tests follow a script.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // The name the person accepted, as typed or chosen, with its folder
    // ("/folder/name"); nullopt when the dialog was cancelled.
    virtual std::optional<std::string> Ask(const FileDialogRequest& request) = 0;
};

// The dialog's set-up for op: its title and filter, and the folder of
// FilePath (the start folder when there is none).
FileDialogRequest FileDialogRequestFor(const Session& session, FileOp op);

// The extension of op's files: ".csv" for Print to File, else ".kvt".
std::string_view ExtensionFor(FileOp op);

// A full name split into folder and name, op's extension appended when the
// name part (after the last "/") holds no ".". A text without "/" lies in
// startDir.
GivenName SplitWithExtension(std::string_view text, std::string_view startDir, FileOp op);

// A name the dialog accepted: split as above. A folder that does not exist
// shows the disk-error box "That path doesn't exist." and gives nullopt: the
// dialog opens again.
std::optional<GivenName> AcceptDialogName(Session& session, FileOp op, std::string_view accepted);

// Before anything is written over full: when that file exists, message 19
// with the full name (information, OK and Cancel). True to go on: no such
// file, or OK. Every export asks it, whatever the file is.
bool MayReplaceFile(Session& session, const std::string& full);

// What the checks on a name came to.
enum class NameCheck { Accepted, Refused };

// The checks on a name before the operation: an empty name is refused with
// message 20 and "[null string]"; opening a file that does not exist with
// message 20 and the full name (warning boxes); saving under a new name or
// printing to a file onto an existing file asks MayReplaceFile (OK goes on,
// Cancel refuses).
NameCheck CheckFileName(Session& session, const std::string& name, const std::string& path, FileOp op);

// Asks for a name for op: the dialog set up for op, opened again with the
// refused name while its folder does not exist. nullopt when it was
// cancelled. Nothing of the session changes.
std::optional<GivenName> AskForName(Session& session, FileDialog& dialog, FileOp op);

// AskForName for the account's own file: on a name, FileName and FilePath
// take it and true is returned; on Cancel both become "" and false is
// returned.
bool AskFileName(Session& session, FileDialog& dialog, FileOp op);

// Print to File of a report: asks for a name in "File Print" mode, checks it
// (CheckFileName, which asks before replacing any existing file), then calls
// write with the full name. The report's name is not the account's: nothing
// of the session's file state changes. True when write returned true.
bool PrintReportToFile(Session& session, FileDialog& dialog,
                       const std::function<bool(const std::string& full)>& write);

}  // namespace vestora
