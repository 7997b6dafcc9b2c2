#include "forms/recovery.h"

#include "forms/file_commands.h"
#include "model/messages.h"
#include "prompt.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_io.h"
#include "storage/file_layer.h"
#include "storage/saved_image.h"
#include "storage/work_file_recovery.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vestora {

namespace {

constexpr int kMsgNotValid = 22;
constexpr int kWarning = Style::Exclamation + Style::OkOnly;

// The temporary copy a recovered work file is read from. Its name is its own
// backup name, so that reading it leaves no backup beside it, and it does not
// start with the work files' prefix, so that it is never taken for one.
constexpr const char* kRecoveryCopyPrefix = "VestoraRecovered";

bool ReadWhole(Session& session, const std::string& path, std::vector<unsigned char>& bytes) {
    SessionFiles files(session);
    FileSystem& fs = session.files();
    ScopedFile file(fs);
    // The caller says what became of the file: nothing more is told here.
    if (!OpenDataFile(files, path, OpenMode::Read, file.out())) return false;
    std::uint64_t size = 0;
    if (!RunFileStep(files, FileStep::Size, path, [&] { return fs.FileSize(file.get(), size); })) return false;
    // A work file is never larger than the largest account file plus its free list.
    if (size > 2 * kMaxAccountFileBytes) return false;
    bytes.assign(static_cast<std::size_t>(size), 0);
    std::size_t got = 0;
    if (!RunFileStep(files, FileStep::Read, path, [&] { return fs.ReadAt(file.get(), 0, bytes, got); })) return false;
    bytes.resize(got);
    return true;
}

// Writes bytes to a new private file beside the work files; its name is its
// own backup name. Empty when it could not be written (the error shown).
std::string WriteRecoveryCopy(Session& session, const std::vector<unsigned char>& bytes) {
    SessionFiles files(session);
    FileSystem& fs = session.files();
    std::string dir = session.work.WorkFileDir;
    if (dir.empty()) {
        std::error_code ec;
        dir = std::filesystem::temp_directory_path(ec).string();
        if (ec) dir = "/tmp";
    }
    ScopedFile file(fs);
    std::string base;
    const std::string about = (std::filesystem::path(dir) / kRecoveryCopyPrefix).string();
    if (!RunFileStep(files, FileStep::Open, about,
                     [&] { return fs.MakeTempFile(dir, kRecoveryCopyPrefix, file.out(), base); }))
        return {};
    const std::string copy = base + ".BAK";
    const bool written =
        RunFileStep(files, FileStep::Write, base, [&] { return fs.WriteAt(file.get(), 0, bytes); }) &&
        RunFileStep(files, FileStep::Close, base, [&] { return file.Close(); }) &&
        RunFileStep(files, FileStep::Rename, base, [&] { return fs.Rename(base, copy); });
    if (!written) {
        (void)file.Close();
        (void)fs.Unlink(base);
        return {};
    }
    return copy;
}

// Deletes path; a file already gone needs no deleting, and any other failure
// is told (the disk-error box, or message 41 with the platform's text).
bool RemoveTold(Session& session, const std::string& path) {
    SessionFiles files(session);
    FileSystem& fs = session.files();
    return RunFileStep(files, FileStep::Delete, path, [&] {
               const int err = fs.Unlink(path);
               return err == ENOENT ? 0 : err;
           }).ok();
}

}  // namespace

std::string RecoveryTimeText(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return "?";
    char text[32];
    if (std::strftime(text, sizeof text, "%m/%d/%Y %H:%M", &local) == 0) return "?";
    return text;
}

std::string RecoveryName(const LeftWorkFile& left) {
    return left.accountPath.empty() ? std::string("an untitled account") : FileNameOf(left.accountPath);
}

std::string RecoveryQuestion(const LeftWorkFile& left) {
    return "Vestora was not closed properly. Recover the changes to " + RecoveryName(left) + " made until " +
           RecoveryTimeText(left.when) + "?";
}

std::string RecoveryDeleteQuestion(const LeftWorkFile& left) {
    return "Delete the changes to " + RecoveryName(left) + " made until " + RecoveryTimeText(left.when) +
           "? They cannot be recovered later.";
}

std::string RecoveryChangedNotice(const LeftWorkFile& left) {
    const std::string name = RecoveryName(left);
    return name + " has changed since these changes were made. Save the recovered account under a new "
                  "name, or choose " + name + " to replace it.";
}

std::vector<LeftWorkFile> FindLeftWorkFilesOnDisk(Session& session) {
    std::vector<LeftWorkFile> found;
    for (const LeftOverWorkFile& left : FindLeftOverWorkFiles(session)) {
        LeftWorkFile offer;
        offer.workPath = left.WorkFileName;
        offer.notePath = left.NoteName;
        offer.accountPath = left.AccountPath;
        offer.when = static_cast<std::time_t>(left.ModifiedAt);
        std::string target;
        FileStatus status;
        if (!left.AccountPath.empty() && ResolveReplaceTarget(session.files(), left.AccountPath, target, status) == 0 &&
            status.kind == FileStatus::Kind::Regular) {
            const FileStamp now{status.modifiedNs, status.size, status.device, status.inode};
            offer.accountNow = now;
            if (left.AccountIdentity) {
                const FileIdentity& id = *left.AccountIdentity;
                offer.accountThen = FileStamp{id.modifiedNs, id.size, id.device, id.inode};
            } else if (left.OpenedAt && status.modified <= *left.OpenedAt) {
                offer.accountThen = now;
            }
            offer.holdsChanges = !WorkMatchesAccount(session.files(), left.WorkFileName, target);
        }
        found.push_back(std::move(offer));
    }
    // The storage lists the newest first; the offer goes oldest first.
    std::reverse(found.begin(), found.end());
    return found;
}

void NoteWorkFileOnDisk(Session& session, const std::string& accountPath) {
    (void)RewriteWorkNote(session, accountPath);
}

bool AccountChangedSince(const LeftWorkFile& left) {
    // A file that is gone is made again by the next Save: nothing is replaced.
    if (!left.accountNow) return false;
    return !left.accountThen || *left.accountThen != *left.accountNow;
}

// ---- The offer ------------------------------------------------------------------------------

bool FileCommands::OfferRecovery(const FindLeftWorkFiles& find) {
    if (!find) return false;
    for (const LeftWorkFile& left : find(session_)) {
        // Nothing to recover: the account file holds all of it.
        if (!left.holdsChanges) {
            DeleteLeftWorkFile(left);
            continue;
        }
        if (OfferRecovery(left)) return true;
    }
    return false;
}

bool FileCommands::OpenAtStart(const FindLeftWorkFiles& find, const ReadOptions& reading) {
    const bool recovered = OfferRecovery(find);
    const StartupState& s = session_.startup;
    if (!s.HaveStartFile) return recovered;
    // Kept when the save question was cancelled.
    return OpenAccount(s.StartFile, reading) || s.AccountOpen || s.AccountUntitled;
}

bool FileCommands::OfferRecovery(const LeftWorkFile& left) {
    Prompt& prompt = session_.prompt();
    if (prompt.Show(RecoveryQuestion(left), Style::Question + Style::YesNo, kProgramTitle) == Answer::Yes) {
        if (AskToSave(FileOp::Open) == SaveAnswer::Cancelled) return false;
        EnterNoAccountState();
        if (RecoverWorkFile(left)) return true;
        EnterNoAccountState();
    }
    if (prompt.Show(RecoveryDeleteQuestion(left), Style::Exclamation + Style::YesNo, kProgramTitle) == Answer::Yes)
        DeleteLeftWorkFile(left);
    return false;
}

bool FileCommands::RecoverWorkFile(const LeftWorkFile& left) {
    std::vector<unsigned char> work;
    if (!ReadWhole(session_, left.workPath, work)) {
        ShowMessage(session_.prompt(), kMsgNotValid, kWarning, session_.startup.NewLine + left.workPath);
        return false;
    }
    const std::optional<std::vector<unsigned char>> image = SavedImageFromWorkImage(work);
    // Refused here, the message names the work file rather than its copy.
    if (!image || !ValidateAccountImage(*image).Ok()) {
        ShowMessage(session_.prompt(), kMsgNotValid, kWarning, session_.startup.NewLine + left.workPath);
        return false;
    }
    const std::string copy = WriteRecoveryCopy(session_, *image);
    if (copy.empty()) return false;
    const bool read = ReadAccount(session_, copy);
    // The copy holds the account's records: one left behind is told.
    (void)RemoveTold(session_, copy);
    if (!read) return false;

    FileState& f = session_.file;
    StartupState& s = session_.startup;
    session_.account.AccountChanged = true;
    if (left.accountPath.empty()) {
        s.AccountUntitled = true;
        SetWindowTitle(session_, UntitledSuffix());
    } else {
        f.FileName = f.SavedName = FileNameOf(left.accountPath);
        f.FilePath = f.SavedPath = FolderPartOf(left.accountPath);
        s.AccountOpen = true;
        SetWindowTitle(session_, NamedSuffix(f.FileName));
    }
    ShowOpenedAccount();
    // A file changed since is not what these changes were made to.
    const bool changedSince = !left.accountPath.empty() && AccountChangedSince(left);
    // What the changes were made to, as far as the note knows it: the next
    // Save asks before it replaces any other file there.
    session_.work.OnDisk.reset();
    if (!changedSince && left.accountThen && left.accountThen->inode != 0) {
        const FileStamp& then = *left.accountThen;
        session_.work.OnDisk = AccountOnDisk{FileIdentity{then.device, then.inode, then.size, then.modifiedNs}, {}};
    }
    if (!changedSince && !left.accountPath.empty())
        MarkAccountOpen(session_.files(), session_.work, left.accountPath, NowSeconds());
    Note(changedSince ? std::string() : left.accountPath);
    // The changes now live in the new work file.
    DeleteLeftWorkFile(left);

    if (changedSince) {
        session_.prompt().Show(RecoveryChangedNotice(left), Style::Information + Style::OkOnly, kProgramTitle);
        if (!SaveAccountAs()) {
            // Until it has a name of its own, no Save replaces the newer file.
            s.AccountOpen = false;
            s.AccountUntitled = true;
            f.SavedName.clear();
            f.SavedPath.clear();
            SetWindowTitle(session_, UntitledSuffix());
        }
    }
    return true;
}

bool FileCommands::DeleteLeftWorkFile(const LeftWorkFile& left) {
    bool gone = RemoveTold(session_, left.workPath);
    if (!left.notePath.empty()) gone = RemoveTold(session_, left.notePath) && gone;
    // A new note that a kill kept from its rename.
    (void)session_.files().Unlink(NewWorkNoteName(WorkNoteName(left.workPath)));
    return gone;
}

}  // namespace vestora
