/*
 * Moves accounts between their files and the session, and decides what becomes of unsaved changes
 * on the way. Opening and creating both pass AskToSave, then empty the session through
 * EnterNoAccountState, and only then fill it again, so a stop after that point leaves no account.
 * FileName and FilePath carry the name being tried, while SavedName and SavedPath take it over
 * only once a read or write has succeeded. AccountOpen marks an account with a file and
 * AccountUntitled one without; both are false when there is none. Closing deletes the work file,
 * except that EndWithoutAsking keeps one that holds changes.
 */
#include "forms/file_commands.h"

#include "calc/returns.h"
#include "model/messages.h"
#include "prompt.h"
#include "reports/export.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "storage/account_on_disk.h"
#include "storage/disk_errors.h"
#include "storage/file_layer.h"

#include <ctime>
#include <utility>

namespace vestora {

namespace {

constexpr int kMsgSaveQuestion = 6;

}  // namespace

// ---- The commands ---------------------------------------------------------------------------

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

SaveAnswer FileCommands::AskToSave(FileOp op) {
    Account& a = session_.account;
    if (!a.AccountChanged) {
        if (op == FileOp::SaveAs) SaveAccountAs();
        return SaveAnswer::Unchanged;
    }
    Answer answer = Answer::Yes;
    if (op == FileOp::Open) answer = ShowMessage(session_.prompt(), kMsgSaveQuestion, Style::Question + Style::YesNoCancel);
    if (answer == Answer::Yes) return SaveForYes(op) ? SaveAnswer::Saved : SaveAnswer::Cancelled;
    if (answer == Answer::No) {
        // The account is still in memory here. Lowering AccountChanged stops a later question
        // about changes already given up; OpenAccount and NewAccount empty the account next.
        session_.selection.HasGrants = false;
        a.AccountChanged = false;
        session_.view().ShowStatus(1);
        return SaveAnswer::Discarded;
    }
    return SaveAnswer::Cancelled;
}

SaveAnswer FileCommands::SaveCommand() { return AskToSave(FileOp::Save); }

// The result decides for both callers: false becomes Cancelled in AskToSave and keeps ReadyToLeave
// from letting go, so a cancelled name dialog must count as not saved.
bool FileCommands::SaveForYes(FileOp op) {
    if (session_.startup.AccountUntitled || op == FileOp::SaveAs) return SaveAccountAs();
    return SaveAccount();
}

bool FileCommands::OpenAccount(const std::string& name, const ReadOptions& reading) {
    FileState& f = session_.file;
    StartupState& s = session_.startup;
    // Only Cancelled stops the opening; Unchanged, Saved and Discarded all go on to give up the
    // account.
    if (AskToSave(FileOp::Open) == SaveAnswer::Cancelled) return false;
    // The open account is given up, whatever comes next.
    EnterNoAccountState();

    if (s.HaveStartFile || !name.empty()) {
        // The start file wins over name. Its flag is dropped before the file is tried, so a start
        // file that cannot be opened is not tried again by the next Open.
        const std::string given = s.HaveStartFile ? s.StartFile : name;
        s.HaveStartFile = false;
        const GivenName g = SplitWithExtension(given, s.StartDir, FileOp::Open);
        f.FileName = g.FileName;
        f.FilePath = g.FilePath;
    } else if (!AskFileName(session_, dialog_, FileOp::Open)) {
        return false;
    }
    if (!OpenChosen(reading)) {
        // OpenChosen can fail after it has changed the title or begun reading, so the state is
        // emptied a second time. The cancelled dialog above needs no such step, as the session is
        // still as the first call left it.
        EnterNoAccountState();
        return false;
    }
    return true;
}

bool FileCommands::NewAccount(const NewAccountWindows& windows) {
    Account& a = session_.account;
    StartupState& s = session_.startup;
    TransactionFormState& forms = session_.forms;
    // New passes Open because that is the only operation for which AskToSave puts the question;
    // Save would write the old account unasked.
    if (AskToSave(FileOp::Open) == SaveAnswer::Cancelled) return false;
    // The open account is given up, whatever comes next.
    EnterNoAccountState();
    session_.view().HideAddTaxRow();
    SetWindowTitle(session_, UntitledSuffix());
    // The qualifier is needed: inside the class the plain name would find this member function
    // instead of the free one.
    if (!vestora::NewAccount(session_)) {
        EnterNoAccountState();
        return false;
    }
    session_.selection.Date = s.Today;
    // Calling an empty std::function throws, so a window that was not supplied is passed over.
    auto show = [&](const std::function<void(Session&, int)>& window) {
        forms.FormCancelled = false;
        if (window) window(session_, ModeNew);
    };
    show(windows.grant);
    // The count of grants decides, not FormCancelled: a window cancelled after a grant was added
    // still leaves an account to keep.
    if (a.GrantCount() < 1) {
        EnterNoAccountState();
        return false;
    }

    // From here ReadyToLeave asks about changes, and SaveForYes and SaveAccount lead to Save As.
    s.AccountUntitled = true;
    s.AccountOpen = false;
    const Transaction& grant = a.Transactions[static_cast<std::size_t>(a.GrantIndex(1, 1))];
    StartPricesFromGrant(session_, grant);
    a.Header().MarketPrice = grant.OptionPrice;
    a.Header().TransDate = grant.TransDate;
    // A header that cannot be written has been reported; the account stands.
    (void)WriteRecord(session_, 0, 1);
    session_.selection.Price = grant.OptionPrice;
    session_.selection.Grant = 1;

    show(windows.broker);
    show(windows.tax);
    // Must follow the tax window, so that rates entered there can be chosen.
    SelectRatesAfterNew(session_);
    ShowOpenedAccount();
    return true;
}

void StartPricesFromGrant(Session& session, const Transaction& grant) {
    Selection& selected = session.selection;
    session.password.HasPassword = false;
    selected.GrowthRate = 0;
    session.work.LatestPrice = grant.OptionPrice;
    session.work.LatestPriceDate = grant.TransDate;
    selected.BasePrice = grant.OptionPrice;
    selected.BasePriceDate = grant.TransDate;
    selected.NoPrice = false;
    session.startup.DefaultEntryDate = grant.TransDate;
}

void SelectRatesAfterNew(Session& session) {
    Account& a = session.account;
    try {
        ApplyRatesInForce(a, SelectRatesAt(a, session.selection.Date));
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    }
    // Until now the windows proposed the grant's date, set by StartPricesFromGrant. This line also
    // runs after a reported failure, so the date moves on either way.
    session.startup.DefaultEntryDate = session.selection.Date;
}

bool FileCommands::OpenChosen(const ReadOptions& reading) {
    FileState& f = session_.file;
    if (CheckFileName(session_, f.FileName, f.FilePath, FileOp::Open) != NameCheck::Accepted) return false;
    // A copy, because the backup choice below holds for this opening alone.
    ReadOptions options = reading;
    if (const std::optional<std::int64_t> since =
            AccountOpenElsewhereSince(session_.files(), f.FilePath + f.FileName)) {
        const std::string text =
            MessageWith(kMsgOpenElsewhere, {f.FileName, RecoveryTimeText(static_cast<std::time_t>(*since))});
        if (session_.prompt().Show(text, Style::Question + Style::YesNo, kProgramTitle) != Answer::Yes) return false;
        // The other program's opening made the backup: it stays as that one made it.
        options.MakeBackup = false;
    }
    SetWindowTitle(session_, UntitledSuffix());
    std::string opened;
    if (!ReadAccount(session_, f.FilePath + f.FileName, options, &opened)) return false;
    // The backup may have been opened in the damaged file's place.
    if (opened != f.FilePath + f.FileName) {
        f.FileName = FileNameOf(opened);
        f.FilePath = FolderPartOf(opened);
    }
    MarkAccountOpen(session_.files(), session_.work, opened, NowSeconds());
    f.SavedName = f.FileName;
    f.SavedPath = f.FilePath;
    session_.startup.AccountOpen = true;
    session_.startup.AccountUntitled = false;
    SetWindowTitle(session_, NamedSuffix(f.FileName));
    ShowOpenedAccount();
    Note(f.SavedPath + f.SavedName);
    return true;
}

bool FileCommands::SaveAccount() {
    FileState& f = session_.file;
    // Must come before the next test: an untitled account has AccountOpen false and would be
    // turned away there instead of being offered a name.
    if (session_.startup.AccountUntitled) return SaveAccountAs();
    if (!session_.startup.AccountOpen || !WorkFileUsable(session_.work)) return false;
    if (CheckFileName(session_, f.SavedName, f.SavedPath, FileOp::Save) != NameCheck::Accepted) return false;
    const std::string full = f.SavedPath + f.SavedName;
    // Never replace unasked a file that is no longer the one this account
    // was read from or last saved to: another program's saved changes.
    if (session_.work.OnDisk && ChangedOnDisk(session_.files(), full, *session_.work.OnDisk) == DiskChange::Changed) {
        // The captions stand for Yes, No and Cancel in that order, so No means saving anyway.
        // Change the order only together with the two tests below.
        const Answer a = session_.prompt().ShowChoice(MessageWith(kMsgChangedOnDisk, {f.SavedName}),
                                                      Style::Exclamation + Style::YesNoCancel, kProgramTitle,
                                                      {"Save &As...", "Save A&nyway", "Cancel"});
        if (a == Answer::Yes) return SaveAccountAs();
        if (a != Answer::No) return false;
    }
    // The result form is used because the failure's message chooses the next step; the && lets the
    // question appear only for that one failure.
    if (FileResult written = WriteAccountResult(session_, full); !written) {
        // A file or folder the person may not write: another name may do.
        if (written.failure().message == kErrBadFileMode &&
            ShowMessage(session_.prompt(), kMsgOfferSaveAs, Style::Question + Style::YesNo) == Answer::Yes)
            return SaveAccountAs();
        return false;
    }
    // The file is a new one: the mark goes to it, still since the opening.
    const std::int64_t since = session_.work.AccountMark != kNoFile ? session_.work.MarkedSince : NowSeconds();
    MarkAccountOpen(session_.files(), session_.work, full, since);
    Note(full);
    return true;
}

bool FileCommands::SaveAccountAs() {
    FileState& f = session_.file;
    StartupState& s = session_.startup;
    if (!WorkFileUsable(session_.work)) return false;
    if (!AskFileName(session_, dialog_, FileOp::SaveAs)) return false;
    const std::string full = f.FilePath + f.FileName;
    if (CheckFileName(session_, f.FileName, f.FilePath, FileOp::SaveAs) != NameCheck::Accepted) return false;
    if (!WriteAccount(session_, full)) return false;
    MarkAccountOpen(session_.files(), session_.work, full, NowSeconds());
    // Copied only after the write succeeded, so a failed Save As leaves the next Save going to the
    // earlier file.
    f.SavedName = f.FileName;
    f.SavedPath = f.FilePath;
    s.AccountUntitled = false;
    s.AccountOpen = true;
    session_.account.AccountChanged = false;
    SetWindowTitle(session_, NamedSuffix(f.FileName));
    Note(full);
    return true;
}

bool FileCommands::PrintToFile() {
    if (!WorkFileUsable(session_.work)) return false;
    return PrintReportToFile(session_, dialog_, [&](const std::string& full) {
        // A calculation error must end here as a reported false, which PrintToFile then hands on
        // as not written.
        try {
            return WriteExport(session_, session_.files(), full);
        } catch (const CalcError& error) {
            FormErrorMessage(session_, error);
            return false;
        }
    });
}

bool FileCommands::ReadyToLeave() {
    const StartupState& s = session_.startup;
    if ((s.AccountOpen || s.AccountUntitled) && session_.account.AccountChanged) {
        const Answer answer = ShowMessage(session_.prompt(), kMsgSaveQuestion, Style::Question + Style::YesNoCancel);
        if (answer == Answer::Yes) return SaveForYes(FileOp::Save);
        // Unlike AskToSave, No leaves AccountChanged set, so asking again before Leave puts the
        // question again.
        return answer == Answer::No;
    }
    return true;
}

bool FileCommands::ConfirmExit() {
    if (!ReadyToLeave()) return false;
    Leave();
    return true;
}

void FileCommands::Leave() {
    session_.history.Clear();
    DiscardWorkFile(session_);
}

void EndWithoutAsking(Session& session) {
    // The exchange empties BackupDue as it is taken, so the copy is tried once at most. Its result
    // is dropped because nobody is asked or told here.
    if (std::optional<PendingBackup> pending = std::exchange(session.file.BackupDue, std::nullopt))
        (void)WriteBackupQuietly(session.files(), pending->Path, pending->Records);
    WorkFileState& w = session.work;
    const StartupState& s = session.startup;
    // Falling through needs all three: an open work file, a live account and changes in it.
    if (!w.WorkFileOpen || !(s.AccountOpen || s.AccountUntitled) || !session.account.AccountChanged) {
        DiscardWorkFile(session);
        return;
    }
    // The changes stay where the next start finds them: the work file and its
    // note keep their names, and closing frees the work file's lock.
    ReleaseAccountMark(session.files(), w);
    if (w.WorkFile != kNoFile) (void)WorkFiles(session).Close(w.WorkFile);
    w.WorkFile = kNoFile;
    w.WorkFileOpen = false;
    // Forgetting the names without deleting leaves the files on disk while the session no longer
    // refers to them.
    w.WorkFileName.clear();
    w.NoteName.clear();
}

// ---- States ---------------------------------------------------------------------------------

void FileCommands::EnterNoAccountState() {
    session_.history.Clear();
    DiscardWorkFile(session_);
    Account& a = session_.account;
    a = Account{};
    ResetTransactions(a);
    ResetGrants(a);
    session_.selection = Selection{};
    // Must follow the reset of the selection, which wipes the date as well.
    session_.selection.Date = session_.startup.Today;
    session_.startup.AccountOpen = false;
    session_.startup.AccountUntitled = false;
    session_.file.SavedName.clear();
    session_.file.SavedPath.clear();
    session_.password.HasPassword = false;
    session_.view().DisableAccountCommands();
    session_.view().ShowStatus(1);
    SetWindowTitle(session_, "");
}

void FileCommands::Note(const std::string& accountPath) {
    if (note_) note_(session_, accountPath);
}

void FileCommands::ShowOpenedAccount() {
    session_.view().EnableAccountCommands();
    session_.view().ShowStatus(2);
}

}  // namespace vestora
