#include "forms/file_commands.h"

#include "storage/work_file_recovery.h"

#include "calc/returns.h"
#include "model/captions.h"
#include "model/messages.h"
#include "prompt.h"
#include "reports/export.h"
#include "session.h"
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "storage/file_layer.h"
#include "forms/passwd.h"
#include "storage/record_codec.h"
#include "storage/account_on_disk.h"
#include "storage/disk_errors.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace vestora {

namespace {

constexpr int kCaptionProgram = 5;
constexpr int kCaptionUntitled = 63;
constexpr int kMsgSaveQuestion = 6;
constexpr int kMsgFileExists = 19;
constexpr int kMsgNotValid = 22;
constexpr int kFileDoesNotExist = 20;

constexpr int kWarning = Style::Exclamation + Style::OkOnly;

// The temporary copy a recovered work file is read from. Its name is its own
// backup name, so that reading it leaves no backup beside it, and it does not
// start with the work files' prefix, so that it is never taken for one.
constexpr const char* kRecoveryCopyPrefix = "VestoraRecovered";

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A text of no number of its own (or one filled in), shown as ShowMessage shows one.
Answer ShowText(Session& session, const std::string& text, int style) {
    const Answer a = session.prompt().Show(text, style, kProgramTitle);
    session.messages.MsgAnswer = a;
    return a;
}

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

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

// The whole of a file of at most limit bytes, quietly: nullopt when it cannot be read.
std::optional<std::vector<unsigned char>> ReadQuietly(FileSystem& fs, const std::string& path, std::uint64_t limit) {
    ScopedFile file(fs);
    std::uint64_t size = 0;
    if (fs.Open(path, OpenMode::Read, file.out()) != 0 || fs.FileSize(file.get(), size) != 0 || size > limit)
        return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (fs.ReadAt(file.get(), 0, bytes, got) != 0) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

// The work file's chain, compacted, is the account file's records: the
// header alike but for its market price, which an opening projects.
bool WorkMatchesAccount(FileSystem& fs, const std::string& workPath, const std::string& accountPath) {
    const auto work = ReadQuietly(fs, workPath, 2 * kMaxAccountFileBytes);
    const auto account = ReadQuietly(fs, accountPath, kMaxAccountFileBytes);
    if (!work || !account) return false;
    const std::optional<std::vector<unsigned char>> saved = SavedImageFromWorkImage(*work);
    if (!saved || saved->size() != account->size() || saved->size() < kRecordSize) return false;
    constexpr std::size_t price = RecordOffset::MarketPrice;
    constexpr std::size_t priceEnd = price + 8;
    return std::equal(saved->begin(), saved->begin() + price, account->begin()) &&
           std::equal(saved->begin() + priceEnd, saved->end(), account->begin() + priceEnd);
}

}  // namespace

// ---- The file dialog ------------------------------------------------------------------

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
    r.filter = std::string("*") + std::string(ExtensionFor(op));
    std::string folder = session.file.FilePath;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    r.folder = folder.empty() ? session.startup.StartDir : folder;
    return r;
}

GivenName SplitWithExtension(std::string_view text, std::string_view startDir, FileOp op) {
    GivenName g = ParseGivenName(text, startDir, "");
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
    return ShowMessage(session, kMsgFileExists, Style::Information + Style::OkCancel, full) == Answer::Ok;
}

int CheckFileName(Session& session, const std::string& name, const std::string& path, FileOp op) {
    if (name.empty()) {
        ShowMessage(session, kFileDoesNotExist, Style::Exclamation, "[null string]");
        return 0;
    }
    const std::string full = WithSlash(path) + name;
    const bool exists = session.files().Exists(full);
    if (exists && (op == FileOp::SaveAs || op == FileOp::Print)) return MayReplaceFile(session, full) ? 1 : 0;
    if (!exists && op == FileOp::Open) {
        ShowMessage(session, kFileDoesNotExist, Style::Exclamation, full);
        return 0;
    }
    return 1;
}

bool AskFileName(Session& session, FileDialog& dialog, FileOp op) {
    FileState& f = session.file;
    FileDialogRequest request = FileDialogRequestFor(session, op);
    for (;;) {
        const std::optional<std::string> accepted = dialog.Ask(request);
        if (!accepted) {
            f.FileName.clear();
            f.FilePath.clear();
            f.DialogCancelled = true;
            return false;
        }
        if (const std::optional<GivenName> g = AcceptDialogName(session, op, *accepted)) {
            f.FileName = g->FileName;
            f.FilePath = g->FilePath;
            f.DialogCancelled = false;
            return true;
        }
        request.selection = *accepted;
    }
}

bool PrintReportToFile(Session& session, FileDialog& dialog,
                       const std::function<bool(const std::string& full)>& write) {
    FileState& f = session.file;
    // The report's name is not the account's: everything is put back.
    struct Restore {
        FileState& f;
        FileState kept;
        ~Restore() {
            f.FileOp = kept.FileOp;
            f.FileName = kept.FileName;
            f.FilePath = kept.FilePath;
        }
    } restore{f, f};

    f.FileOp = FileOp::Print;
    if (!AskFileName(session, dialog, FileOp::Print)) return false;
    const std::string full = f.FilePath + f.FileName;
    if (CheckFileName(session, f.FileName, f.FilePath, FileOp::Print) != 1) return false;
    return write(full);
}

// ---- The window title -----------------------------------------------------------------------

void SetWindowTitle(Session& session, std::string_view suffix) {
    session.view().SetWindowTitle(CaptionText(kCaptionProgram) + std::string(suffix));
}

std::string UntitledSuffix() { return CaptionText(kCaptionUntitled); }

std::string NamedSuffix(std::string_view fileName) { return " - " + std::string(fileName); }

// ---- Recovery -------------------------------------------------------------------------------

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

std::optional<std::vector<unsigned char>> SavedImageFromWorkImage(const std::vector<unsigned char>& work) {
    const std::size_t count = work.size() / kRecordSize;
    if (count == 0) return std::nullopt;
    auto decode = [&work](std::size_t r) {
        return DecodeRecord(std::span<const unsigned char, kRecordSize>(work.data() + (r - 1) * kRecordSize,
                                                                        kRecordSize));
    };
    std::vector<StoredTransaction> records(count + 1);
    for (std::size_t r = 1; r <= count; ++r) records[r] = decode(r);
    auto inChain = [&](std::int64_t r) {
        return r >= 2 && r <= static_cast<std::int64_t>(count) && IsChainKind(records[static_cast<std::size_t>(r)].Kind);
    };

    // Each record is walked once: a later head that runs into an earlier
    // chain stops there, so a damaged file costs no more than a sound one.
    std::vector<unsigned char> visited(count + 1, 0);
    std::vector<std::size_t> best;
    for (std::size_t head = 2; head <= count; ++head) {
        if (!inChain(static_cast<std::int64_t>(head)) || records[head].PrevRecord != 0 || visited[head]) continue;
        std::vector<std::size_t> chain;
        for (std::int64_t r = static_cast<std::int64_t>(head); inChain(r) && !visited[static_cast<std::size_t>(r)];
             r = records[static_cast<std::size_t>(r)].NextRecord) {
            visited[static_cast<std::size_t>(r)] = 1;
            chain.push_back(static_cast<std::size_t>(r));
        }
        if (chain.size() > best.size()) best = std::move(chain);
    }

    std::vector<unsigned char> out((best.size() + 1) * kRecordSize);
    auto put = [&out](std::size_t recNo, const StoredTransaction& s) {
        EncodeRecord(s, std::span<unsigned char, kRecordSize>(out.data() + (recNo - 1) * kRecordSize, kRecordSize));
    };
    StoredTransaction header = records[1];
    header.NextRecord = 0;
    header.PrevRecord = 0;
    put(1, header);
    std::int16_t prices = 0;
    std::int16_t others = 0;
    for (std::size_t i = 0; i < best.size(); ++i) {
        StoredTransaction s = records[best[i]];
        const auto recNo = static_cast<std::int32_t>(i + 2);
        s.RecordNo = recNo;
        s.Slot = s.Kind == TransKind::Price ? ++prices : ++others;
        s.PrevRecord = i == 0 ? 0 : recNo - 1;
        s.NextRecord = i + 1 == best.size() ? 0 : recNo + 1;
        put(i + 2, s);
    }
    return out;
}

// ---- The commands ---------------------------------------------------------------------------

int FileCommands::AskToSave() {
    Account& a = session_.account;
    FileState& f = session_.file;
    if (!a.AccountChanged) {
        if (f.FileOp == FileOp::SaveAs) SaveAccountAs();
        return 0;
    }
    Answer answer = Answer::Yes;
    if (f.FileOp == FileOp::Open)
        answer = ShowMessage(session_, kMsgSaveQuestion, Style::Question + Style::YesNoCancel);
    if (answer == Answer::Yes) return SaveForYes() ? static_cast<int>(Answer::Yes) : static_cast<int>(Answer::Cancel);
    if (answer == Answer::No) {
        a.HasGrants = false;
        a.AccountChanged = false;
        session_.view().ShowStatus(1);
        return static_cast<int>(Answer::No);
    }
    return static_cast<int>(Answer::Cancel);
}

int FileCommands::SaveCommand() {
    session_.file.FileOp = FileOp::Save;
    return AskToSave();
}

bool FileCommands::SaveForYes() {
    if (session_.startup.AccountUntitled || session_.file.FileOp == FileOp::SaveAs) return SaveAccountAs();
    return SaveAccount();
}

bool FileCommands::OpenAccount(const std::string& name) {
    FileState& f = session_.file;
    StartupState& s = session_.startup;
    f.FileOp = FileOp::Open;
    if (AskToSave() == static_cast<int>(Answer::Cancel)) return false;
    // The open account is given up, whatever comes next.
    EnterNoAccountState();

    if (s.HaveStartFile || !name.empty()) {
        const std::string given = s.HaveStartFile ? s.StartFile : name;
        s.HaveStartFile = false;
        const GivenName g = SplitWithExtension(given, s.StartDir, FileOp::Open);
        f.FileName = g.FileName;
        f.FilePath = g.FilePath;
    } else {
        // A Save As of the save question has left its own FileOp.
        f.FileOp = FileOp::Open;
        if (!AskFileName(session_, dialog_, FileOp::Open)) return false;
    }
    f.FileOp = FileOp::Open;
    if (!OpenChosen()) {
        EnterNoAccountState();
        return false;
    }
    return true;
}

bool FileCommands::NewAccount(const NewAccountWindows& windows) {
    Account& a = session_.account;
    StartupState& s = session_.startup;
    TransactionFormState& forms = session_.forms;
    forms.FormMode = ModeNew;
    session_.file.FileOp = FileOp::Open;
    if (AskToSave() == static_cast<int>(Answer::Cancel)) return false;
    // The open account is given up, whatever comes next.
    EnterNoAccountState();
    session_.view().HideAddTaxRow();
    SetWindowTitle(session_, UntitledSuffix());
    if (!vestora::NewAccount(session_)) {
        EnterNoAccountState();
        return false;
    }
    SetSelectedDate(a, s.Today);
    auto show = [&](const std::function<void(Session&)>& window) {
        forms.FormMode = ModeNew;
        forms.FormCancelled = false;
        if (window) window(session_);
    };
    show(windows.grant);
    if (a.GrantCount() < 1) {
        EnterNoAccountState();
        return false;
    }

    s.AccountUntitled = true;
    s.AccountOpen = false;
    const Transaction& grant = a.Transactions[static_cast<std::size_t>(a.GrantIndex(1, 1))];
    StartPricesFromGrant(session_, grant);
    a.Header().MarketPrice = grant.OptionPrice;
    a.Header().TransDate = grant.TransDate;
    // A header that cannot be written has been reported; the account stands.
    (void)WriteRecord(session_, 0, 1);
    a.CurPrice = grant.OptionPrice;
    a.SelectedGrant = 1;

    show(windows.broker);
    show(windows.tax);
    SelectRatesAfterNew(session_);
    forms.FormMode = ModeNew;
    ShowOpenedAccount();
    return true;
}

void StartPricesFromGrant(Session& session, const Transaction& grant) {
    Account& a = session.account;
    session.password.HasPassword = false;
    a.GrowthRate = 0;
    session.work.LatestPrice = grant.OptionPrice;
    session.work.LatestPriceDate = grant.TransDate;
    a.BasePrice = grant.OptionPrice;
    a.BasePriceDate = grant.TransDate;
    a.NoPriceYet = false;
    session.startup.DefaultEntryDate = grant.TransDate;
}

void SelectRatesAfterNew(Session& session) {
    Account& a = session.account;
    try {
        ApplyRatesInForce(a, SelectRatesAt(a, a.SelectedDate));
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    }
    session.startup.DefaultEntryDate = a.SelectedDate;
}

bool FileCommands::OpenChosen() {
    FileState& f = session_.file;
    if (CheckFileName(session_, f.FileName, f.FilePath, FileOp::Open) != 1) return false;
    ReadOptions options;
    if (const std::optional<std::int64_t> since =
            AccountOpenElsewhereSince(session_.files(), f.FilePath + f.FileName)) {
        const std::string text =
            MessageWith(kMsgOpenElsewhere, {f.FileName, RecoveryTimeText(static_cast<std::time_t>(*since))});
        if (ShowText(session_, text, Style::Question + Style::YesNo) != Answer::Yes) return false;
        // The other program's opening made the backup: it stays as that one made it.
        options.MakeBackup = false;
    }
    SetWindowTitle(session_, UntitledSuffix());
    std::string opened;
    if (!ReadAccount(session_, f.FilePath + f.FileName, options, &opened)) return false;
    // The backup may have been opened in the damaged file's place.
    if (opened != f.FilePath + f.FileName) {
        f.FileName = FileNameOf(opened);
        f.FilePath = FolderOf(opened);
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
    if (session_.startup.AccountUntitled) return SaveAccountAs();
    if (!session_.startup.AccountOpen || !WorkFileUsable(session_.work)) return false;
    f.FileOp = FileOp::Save;
    if (CheckFileName(session_, f.SavedName, f.SavedPath, FileOp::Save) != 1) return false;
    const std::string full = f.SavedPath + f.SavedName;
    // Never replace unasked a file that is no longer the one this account
    // was read from or last saved to: another program's saved changes.
    if (session_.work.OnDisk && ChangedOnDisk(session_.files(), full, *session_.work.OnDisk) == DiskChange::Changed) {
        const Answer a = session_.prompt().ShowChoice(MessageWith(kMsgChangedOnDisk, {f.SavedName}),
                                                      Style::Exclamation + Style::YesNoCancel, kProgramTitle,
                                                      {"Save &As...", "Save A&nyway", "Cancel"});
        session_.messages.MsgAnswer = a;
        if (a == Answer::Yes) return SaveAccountAs();
        if (a != Answer::No) return false;
    }
    if (FileResult written = WriteAccountResult(session_, full); !written) {
        // A file or folder the person may not write: another name may do.
        if (written.failure().message == kErrBadFileMode &&
            ShowMessage(session_, kMsgOfferSaveAs, Style::Question + Style::YesNo) == Answer::Yes)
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
    f.FileOp = FileOp::SaveAs;
    if (!AskFileName(session_, dialog_, FileOp::SaveAs)) return false;
    const std::string full = f.FilePath + f.FileName;
    if (CheckFileName(session_, f.FileName, f.FilePath, FileOp::SaveAs) != 1) return false;
    if (!WriteAccount(session_, full)) return false;
    MarkAccountOpen(session_.files(), session_.work, full, NowSeconds());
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
        const Answer answer = ShowMessage(session_, kMsgSaveQuestion, Style::Question + Style::YesNoCancel);
        if (answer == Answer::Yes) {
            session_.file.FileOp = FileOp::Save;
            return SaveForYes();
        }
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
    WorkFileState& w = session.work;
    const StartupState& s = session.startup;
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
    w.WorkFileName.clear();
    w.NoteName.clear();
}

// ---- The Password menu ------------------------------------------------------------------

void FileCommands::MarkChanged() {
    if (session_.startup.AccountOpen || session_.startup.AccountUntitled) session_.account.AccountChanged = true;
}

bool FileCommands::ChangeFilePassword() {
    if (!WorkFileUsable(session_.work)) return false;
    FixedText& description = session_.account.Header().Description;
    PasswordArea area = ReadPasswordArea(description);
    if (!PasswordChange(session_, session_.password, area)) return false;
    WritePasswordArea(description, area);
    MarkChanged();
    return true;
}

void FileCommands::DeleteFilePassword() {
    PasswordRemove(session_.password);
    MarkChanged();
}

void FileCommands::SetRequestPassword(bool on) {
    if (session_.password.RequestPassword == on) return;
    session_.password.RequestPassword = on;
    MarkChanged();
}

// ---- States ---------------------------------------------------------------------------------

void FileCommands::EnterNoAccountState() {
    session_.history.Clear();
    DiscardWorkFile(session_);
    Account& a = session_.account;
    a = Account{};
    ResetTransactions(a);
    ResetGrants(a);
    SetSelectedDate(a, session_.startup.Today);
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

// ---- Recovery -------------------------------------------------------------------------------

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

bool FileCommands::OpenAtStart(const FindLeftWorkFiles& find) {
    const bool recovered = OfferRecovery(find);
    const StartupState& s = session_.startup;
    if (!s.HaveStartFile) return recovered;
    // Kept when the save question was cancelled.
    return OpenAccount(s.StartFile) || s.AccountOpen || s.AccountUntitled;
}

bool FileCommands::OfferRecovery(const LeftWorkFile& left) {
    Prompt& prompt = session_.prompt();
    if (prompt.Show(RecoveryQuestion(left), Style::Question + Style::YesNo, kProgramTitle) == Answer::Yes) {
        session_.file.FileOp = FileOp::Open;
        if (AskToSave() == static_cast<int>(Answer::Cancel)) return false;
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
        ShowMessage(session_, kMsgNotValid, kWarning, session_.startup.NewLine + left.workPath);
        return false;
    }
    const std::optional<std::vector<unsigned char>> image = SavedImageFromWorkImage(work);
    // Refused here, the message names the work file rather than its copy.
    if (!image || !ValidateAccountImage(*image).Ok()) {
        ShowMessage(session_, kMsgNotValid, kWarning, session_.startup.NewLine + left.workPath);
        return false;
    }
    const std::string copy = WriteRecoveryCopy(session_, *image);
    if (copy.empty()) return false;
    const bool read = ReadAccount(session_, copy);
    (void)session_.files().Unlink(copy);
    if (!read) return false;

    FileState& f = session_.file;
    StartupState& s = session_.startup;
    session_.account.AccountChanged = true;
    if (left.accountPath.empty()) {
        s.AccountUntitled = true;
        SetWindowTitle(session_, UntitledSuffix());
    } else {
        f.FileName = f.SavedName = FileNameOf(left.accountPath);
        f.FilePath = f.SavedPath = FolderOf(left.accountPath);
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
    bool gone = session_.files().Unlink(left.workPath) == 0;
    if (!left.notePath.empty()) gone = session_.files().Unlink(left.notePath) == 0 && gone;
    // A new note that a kill kept from its rename.
    (void)session_.files().Unlink(NewWorkNoteName(WorkNoteName(left.workPath)));
    return gone;
}

}  // namespace vestora
