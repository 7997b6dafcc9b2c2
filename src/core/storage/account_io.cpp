#include "storage/account_io.h"

#include "storage/account_file.h"
#include "storage/disk_errors.h"
#include "storage/file_layer.h"
#include "storage/file_names.h"
#include "storage/password.h"
#include "calc/growth.h"
#include "model/messages.h"
#include "storage/record_codec.h"
#include "calc/returns.h"
#include "prompt.h"
#include "session.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

namespace vestora {

namespace {

constexpr int kMsgNotValid = 22;
constexpr int kWarning = Style::Exclamation + Style::OkOnly;
constexpr int kInformation = Style::Information + Style::OkOnly;

// ---- Reporting -------------------------------------------------------------------

void ShowNotValid(Session& session, const std::string& suffix) {
    ShowMessage(session, kMsgNotValid, kWarning, suffix);
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- Records in an image -----------------------------------------------------------

StoredTransaction DecodeAt(std::span<const unsigned char> image, std::size_t recNo) {
    return DecodeRecord(RecordIn(image, recNo));
}

// The area the password check compares with. Whether there is a password at
// all is decided by the bytes after the first NUL, as the header check reads
// them; the hash itself always stands in the 18 bytes after our signature
// area. A header whose version text is shorter than ours can hold password
// bytes in front of those 18; such a file asks for the password like any
// other, but no password opens it: the area then names a format that no hash
// has. One whose version text is longer has none when nothing follows its NUL.
PasswordArea PasswordAreaToCheck(const FixedText& description, bool hasPassword) {
    if (!hasPassword) return PasswordArea{};
    PasswordArea area = ReadPasswordArea(description);
    if (!HasPasswordArea(area)) area[0] = 0xFF;
    return area;
}

// ---- Reading --------------------------------------------------------------------------

// Turns the file's records, in place, into what the work file holds: each
// record numbered, slotted and linked as in a saved file, whatever the file
// said; the header with the counts the records give and links 0. In place,
// because a second copy of the largest account would double what opening it
// holds in memory.
void MakeWorkImage(std::span<unsigned char> work, const AccountImageCheck& check) {
    const std::size_t count = static_cast<std::size_t>(check.RecordCount);
    StoredTransaction header = DecodeAt(work, 1);
    header.GrantNo = check.GrantCount;
    header.Quantity = check.TransCount;
    header.NextRecord = 0;
    header.PrevRecord = 0;
    EncodeRecord(header, RecordIn(work, 1));
    std::int16_t prices = 0;
    std::int16_t others = 0;
    for (std::size_t r = 2; r <= count; ++r) {
        StoredTransaction s = DecodeAt(work, r);
        s.RecordNo = static_cast<std::int32_t>(r);
        s.Slot = s.Kind == TransKind::Price ? ++prices : ++others;
        s.PrevRecord = r == 2 ? 0 : static_cast<std::int32_t>(r - 1);
        s.NextRecord = r == count ? 0 : static_cast<std::int32_t>(r + 1);
        EncodeRecord(s, RecordIn(work, r));
    }
}

// What the loader found besides the account itself.
struct LoadedPrice {
    Currency Price;
    std::optional<DateSerial> Date;  // none when no record is priced
};

// Builds the account from the work image, which ValidateAccountImage has
// accepted. False only if the two disagree, which leaves account unusable.
bool BuildAccount(std::span<const unsigned char> work, const AccountImageCheck& check, Account& a,
                  LoadedPrice& latest) {
    a = Account{};
    ResetTransactions(a);
    ResetGrants(a);
    a.Transactions.resize(static_cast<std::size_t>(check.TransCount) + 1);
    a.GrantIndex.Reset(check.GrantCount);

    const StoredTransaction header = DecodeAt(work, 1);
    LoadStoredFields(a.Header(), header);
    a.GrowthRate = header.InitialPercent;

    std::int16_t n = 0;
    for (std::size_t r = 2; r <= static_cast<std::size_t>(check.RecordCount); ++r) {
        const StoredTransaction s = DecodeAt(work, r);
        if (s.Kind == TransKind::Price || s.Kind == TransKind::Exercise || s.Kind == TransKind::Grant) {
            ++a.TransCount;
            latest = {s.MarketPrice, s.TransDate};
        }
        if (s.Kind == TransKind::Price) continue;
        if (n >= kMaxSlots) return false;
        ++n;
        Transaction& t = a.Transactions[static_cast<std::size_t>(n)];
        LoadStoredFields(t, s);
        a.SlotsAllocated = n;
        if (!AppendLoadedTrans(a, n)) return false;
        a.CurrentTrans = n;
        if (s.GrantNo != 0) {
            a.HasGrants = true;
            a.CurrentGrant = s.GrantNo;
        }
    }
    return n == check.TransCount && GrantListsComplete(a);
}

// ---- Saving ------------------------------------------------------------------------------

// The slots on the date list; a damaged link ends the count.
std::int32_t DateListCount(const Account& a) {
    std::int32_t count = 0;
    for (std::int16_t s = a.FirstTrans; s != 0 && a.IsSlot(s) && count < a.SlotsAllocated;
         s = a.Transactions[static_cast<std::size_t>(s)].NextByDate) {
        ++count;
    }
    return count;
}

}  // namespace

// ---- Reading a whole file ------------------------------------------------------------------

WholeFileRead ReadWholeAccountFile(Session& session, const std::string& path, std::vector<unsigned char>& image,
                                   bool askRetry) {
    WholeFileRead result;
    image.clear();
    FileSystem& fs = session.files();
    ScopedFile file(fs);
    if (!OpenDataFile(session, path, OpenMode::Read, file.out())) {
        result.Outcome = WholeFileRead::CannotOpen;
        return result;
    }
    // A step that fails goes to the disk-error box, or, unasked, is kept.
    auto step = [&](auto call) {
        if (askRetry) return RunFileStep(session, path, call);
        result.Err = call();
        return result.Err == 0;
    };
    if (!step([&] { return fs.FileSize(file.get(), result.Size); })) {
        result.Outcome = WholeFileRead::SizeFailed;
        return result;
    }
    if (result.Size > kMaxAccountFileBytes) {
        result.Outcome = WholeFileRead::TooLarge;
        return result;
    }
    image.assign(static_cast<std::size_t>(result.Size), 0);
    std::size_t got = 0;
    const bool read = step([&] { return fs.ReadAt(file.get(), 0, image, got); });
    // A file that shrank since its size was taken is what is left of it.
    image.resize(got);
    // Only read from, so a failure to close loses nothing.
    (void)file.Close();
    result.Outcome = read ? WholeFileRead::Read : WholeFileRead::ReadFailed;
    return result;
}

// ---- Checking a file ----------------------------------------------------------------------

AccountImageCheck ValidateAccountImage(std::span<const unsigned char> image) {
    AccountImageCheck check;
    auto refuse = [&check](std::string reason) {
        check.Reason = std::move(reason);
        return check;
    };
    auto at = [](std::size_t r) { return "record " + std::to_string(r) + ": "; };

    const std::size_t records = image.size() / kRecordSize;
    if (records == 0) return refuse("the file holds no header record");
    if (records > static_cast<std::size_t>(kMaxFileRecords))
        return refuse("the file holds more records than an account can");
    check.RecordCount = static_cast<std::int32_t>(records);

    const StoredTransaction header = DecodeAt(image, 1);
    const std::optional<SignatureArea> area = ParseSignatureArea(header.Description);
    if (!area) return refuse("the header has no \";\" before its first NUL");
    if (area->signature != kFileSignature) return refuse("the signature is not \"KVTRA\"");
    if (!SignatureAccepted(*area)) return refuse("the file's version is later than " + std::string(kFileVersion));
    if (!HasOnlyFiniteNumbers(header)) return refuse("the header holds a number that is not finite");
    check.HasPassword = area->HasPassword();

    // One flag per possible grant number: a constant bound, whatever the file.
    std::vector<unsigned char> hasGrant(static_cast<std::size_t>(kMaxGrants) + 1, 0);
    std::vector<unsigned char> hasExercise(static_cast<std::size_t>(kMaxGrants) + 1, 0);
    std::int16_t highestGrant = 0;
    DateSerial prevDate = 0;
    std::int16_t prevKind = 0;

    for (std::size_t r = 2; r <= records; ++r) {
        const StoredTransaction s = DecodeAt(image, r);
        switch (CheckRecordFields(s)) {
            case RecordFault::None: break;
            case RecordFault::Kind:
                return refuse(at(r) + "kind " + std::to_string(s.Kind) + " is not a transaction kind");
            case RecordFault::NotFinite: return refuse(at(r) + "a number is not finite");
            case RecordFault::Date: return refuse(at(r) + "the date is not a day of the years 100 to 9999");
            case RecordFault::GrantDates:
                return refuse(at(r) + "a date of the grant is not a day of the years 100 to 9999");
            case RecordFault::GrantNumber:
                return refuse(at(r) + "grant number " + std::to_string(s.GrantNo) + " is out of range");
            case RecordFault::StrayGrantNumber:
                return refuse(at(r) + "only grants and exercises carry a grant number");
        }
        if (r > 2 && (s.TransDate < prevDate || (s.TransDate == prevDate && s.Kind < prevKind)))
            return refuse(at(r) + "the records are not in date order");
        prevDate = s.TransDate;
        prevKind = s.Kind;

        if (s.Kind == TransKind::Grant || s.Kind == TransKind::Exercise) {
            const auto g = static_cast<std::size_t>(s.GrantNo);
            if (s.Kind == TransKind::Grant) {
                if (hasGrant[g]) return refuse(at(r) + "a second grant record for grant " + std::to_string(g));
                hasGrant[g] = 1;
                ++check.GrantCount;
                highestGrant = std::max(highestGrant, s.GrantNo);
            } else {
                hasExercise[g] = 1;
            }
        }

        if (s.Kind == TransKind::Price) {
            if (++check.PriceCount > kMaxPriceRecords) return refuse("more recorded prices than an account can hold");
        } else if (++check.TransCount > kMaxSlots) {
            return refuse("more transactions than an account can hold");
        }
    }

    if (highestGrant > check.GrantCount)
        return refuse("grant " + std::to_string(highestGrant) + " but only " + std::to_string(check.GrantCount) +
                      " grant records");
    for (std::size_t g = 1; g < hasExercise.size(); ++g)
        if (hasExercise[g] && !hasGrant[g])
            return refuse("an exercise of grant " + std::to_string(g) + ", which has no grant record");
    return check;
}

std::string BackupPathFor(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + StripExtension(std::string_view(path).substr(nameStart)) + ".BAK";
}

// ---- Opening -------------------------------------------------------------------------------

namespace {

// The person behind the backup's save: every box is answered with Cancel and
// nothing is shown, so that a backup that cannot be made is reported once,
// by the opening, in place of a disk-error box and a refusal.
class NoQuestions final : public Prompt {
public:
    Answer Show(const std::string&, int, const std::string&) override { return Answer::Cancel; }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
};

// Writes the backup through a session of its own that shows nothing; true
// when the backup is complete.
bool WriteBackupQuietly(Session& session, const std::string& backup, std::span<const unsigned char> records) {
    NoQuestions quiet;
    Session aside(quiet);
    aside.SetFileSystem(session.files());
    aside.startup = session.startup;
    return SafeReplaceFile(aside, session.files(), backup, records, nullptr, FileAccess::Private);
}

std::string NoBackupText(const std::string& backup) {
    return "The account is open, but no backup copy of the file could be made (" + FileNameOf(backup) + ").";
}

// Closes and removes a work file that is no longer wanted. Never throws: it
// runs where the opening has already failed or is already complete, and a
// file it cannot remove is only a temporary file.
// The names go before the lock is given up, so that no one finds a work file
// whose lock is free while it is still being removed.
void ReleaseWorkFile(FileSystem& fs, FileHandle file, const std::string& name, const std::string& note) noexcept {
    for (const std::string* n : {&note, &name}) {
        try {
            if (!n->empty()) (void)fs.Unlink(*n);
        } catch (...) {
        }
    }
    try {
        if (file != kNoFile) (void)fs.Close(file);
    } catch (...) {
    }
}

static_assert(std::is_nothrow_move_assignable_v<Account>);
static_assert(std::is_nothrow_move_assignable_v<WorkFileState>);
static_assert(std::is_nothrow_copy_assignable_v<PasswordState>);
static_assert(std::is_nothrow_copy_assignable_v<Transaction>);

// The work file of the account open before the opening, kept aside while the
// new one is made, so that an opening that fails, also by an exception, puts
// the session back as it was: the old account with its own work file, or none.
class PreviousWorkFile {
public:
    explicit PreviousWorkFile(Session& session) : session_(session) {
        // Everything that can throw comes before the first move.
        WorkFileState fresh;
        fresh.WorkFileDir = session.work.WorkFileDir;
        fresh.Files = session.work.Files;
        previous_ = std::move(session.work);
        session.work = std::move(fresh);
    }
    PreviousWorkFile(const PreviousWorkFile&) = delete;
    PreviousWorkFile& operator=(const PreviousWorkFile&) = delete;

    // Discards the new work file and brings the previous one back.
    void Restore() noexcept {
        WorkFileState& w = session_.work;
        if (w.WorkFileOpen) ReleaseWorkFile(FilesOf(w), w.WorkFile, w.WorkFileName, w.NoteName);
        session_.work = std::move(previous_);
    }

    // The step of keeping the new work file that can fail: the previous one's
    // name is removed. Nothing is changed when this throws.
    void RemovePreviousName() {
        if (previous_.WorkFileOpen) {
            // Nothing more can be done about a failure: the file is temporary.
            if (!previous_.NoteName.empty()) (void)FilesOf(previous_).Unlink(previous_.NoteName);
            if (!previous_.WorkFileName.empty()) (void)FilesOf(previous_).Unlink(previous_.WorkFileName);
        }
        previous_.WorkFileName.clear();
        previous_.NoteName.clear();
    }

    // Once the new account is in place: the previous work file is closed.
    void ClosePrevious() noexcept {
        if (previous_.WorkFileOpen) ReleaseWorkFile(FilesOf(previous_), previous_.WorkFile, {}, {});
        previous_.WorkFileOpen = false;
        previous_.WorkFile = kNoFile;
    }

private:
    FileSystem& FilesOf(const WorkFileState& w) const { return w.Files ? *w.Files : session_.files(); }

    Session& session_;
    WorkFileState previous_;
};

}  // namespace

bool ReadAccount(Session& session, const std::string& path, const ReadOptions& options) {
    std::vector<unsigned char> image;
    switch (ReadWholeAccountFile(session, path, image).Outcome) {
        case WholeFileRead::Read: break;
        case WholeFileRead::CannotOpen: ShowNotValid(session, "\r" + FileNameOf(path)); return false;
        case WholeFileRead::TooLarge: ShowNotValid(session, session.startup.NewLine + path); return false;
        case WholeFileRead::SizeFailed:
        case WholeFileRead::ReadFailed: return false;
    }

    const AccountImageCheck check = ValidateAccountImage(image);
    if (!check.Ok()) {
        ShowNotValid(session, session.startup.NewLine + path);
        return false;
    }
    const std::span<unsigned char> records(image.data(), static_cast<std::size_t>(check.RecordCount) * kRecordSize);

    PasswordState password = session.password;
    const StoredTransaction header = DecodeAt(records, 1);
    if (!RequestPasswordOnOpen(session, password, PasswordAreaToCheck(header.Description, check.HasPassword)))
        return false;

    // A backup under the file's own name would replace the file being opened.
    // One that cannot be made never stops the opening: it is said once, below.
    const std::string backup = options.MakeBackup ? BackupPathFor(path) : std::string();
    const bool noBackup = !backup.empty() && backup != path && !WriteBackupQuietly(session, backup, records);

    // From here on the new work file is made beside the old one; whatever
    // fails puts the old one back.
    PreviousWorkFile previous(session);
    try {
        auto giveUp = [&previous] {
            previous.Restore();
            return false;
        };
        if (!CreateWorkFile(session, path)) return giveUp();
        // The backup has been written from the bytes as they were.
        MakeWorkImage(records, check);
        if (!WriteWorkImage(session, records)) return giveUp();

        Account loaded;
        LoadedPrice latest;
        if (!BuildAccount(records, check, loaded, latest)) {
            ShowNotValid(session, session.startup.NewLine + path);
            return giveUp();
        }
        SetSelectedDate(loaded, session.startup.Today);
        loaded.BasePrice = latest.Price;
        // Without a priced record the base is 0 at the opening date: nothing to
        // project, from no day.
        loaded.BasePriceDate = latest.Date.value_or(session.startup.Today);
        loaded.CurPrice = latest.Price;
        // All grants, even before the first: a grant added later is then shown at once.
        loaded.SelectedGrant = -1;
        loaded.AccountChanged = false;
        try {
            ProjectPrice(loaded);
        } catch (const CalcError& error) {
            // The account is sound; only this projection cannot be made.
            FormErrorMessage(session, error);
        }
        loaded.Header().MarketPrice = loaded.CurPrice;
        try {
            ApplyRatesInForce(loaded, SelectRatesAt(loaded, loaded.SelectedDate));
        } catch (const CalcError& error) {
            FormErrorMessage(session, error);
        }
        if (noBackup) session.prompt().Show(NoBackupText(backup), kInformation, kProgramTitle);

        previous.RemovePreviousName();
        // Nothing below can fail.
        session.work.LatestPrice = loaded.CurPrice;
        session.work.LatestPriceDate = latest.Date;
        session.account = std::move(loaded);
        session.password = password;
    } catch (...) {
        previous.Restore();
        throw;
    }
    previous.ClosePrevious();
    return true;
}

// ---- Saving ------------------------------------------------------------------------------

namespace {

// The chain compacted behind header, which is written as it is.
bool CompactBehind(Session& session, const StoredTransaction& header, std::vector<unsigned char>& image) {
    image.clear();
    std::vector<StoredTransaction> chain;
    if (!ReadStoredChain(session, chain)) return false;

    std::vector<unsigned char> out((chain.size() + 1) * kRecordSize);
    EncodeRecord(header, RecordIn(out, 1));
    std::int32_t prices = 0;
    std::int32_t others = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        StoredTransaction s = chain[i];
        const std::int32_t ordinal = s.Kind == TransKind::Price ? ++prices : ++others;
        if (ordinal > kMaxSlots) {
            ReportUnknown(session, "The account holds more records than a file can.");
            return false;
        }
        const auto recNo = static_cast<std::int32_t>(i + 2);
        s.Slot = static_cast<std::int16_t>(ordinal);
        s.RecordNo = recNo;
        s.PrevRecord = i == 0 ? 0 : recNo - 1;
        s.NextRecord = i + 1 == chain.size() ? 0 : recNo + 1;
        EncodeRecord(s, RecordIn(out, i + 2));
    }
    image = std::move(out);
    return true;
}

}  // namespace

bool CompactRecords(Session& session, std::vector<unsigned char>& image) {
    image.clear();
    StoredTransaction header;
    if (!ReadRecord(session, 1, header)) return false;
    return CompactBehind(session, header, image);
}

namespace {

// The work file's chain compacted behind the new header, checked and put in
// place of path. False after the failure has been shown.
bool CompactCheckAndReplace(Session& session, const StoredTransaction& header, const std::string& path) {
    std::vector<unsigned char> image;
    if (!CompactBehind(session, header, image)) return false;
    // Never replace a good file with one the reader would refuse.
    if (const AccountImageCheck check = ValidateAccountImage(image); !check.Ok()) {
        ReportUnknown(session, "The account cannot be saved: " + check.Reason + ".");
        return false;
    }
    int errorNumber = 0;
    if (!SafeReplaceFile(session, session.files(), path, image, &errorNumber)) {
        // A failure the disk-error box does not know has shown nothing yet.
        if (errorNumber != 0 && !FindDiskError(errorNumber)) ShowNotValid(session, "\r" + FileNameOf(path));
        return false;
    }
    return true;
}

}  // namespace

bool WriteAccount(Session& session, const std::string& path) {
    if (!WorkFileUsable(session)) {
        ReportUnknown(session, "No account is open.");
        return false;
    }
    Account& a = session.account;

    // The new header and password state stay aside until the save is done.
    PasswordState password = session.password;
    Transaction header = a.Header();
    WriteSignatureArea(header.Description);
    PasswordArea area = ReadPasswordArea(header.Description);
    PasswordAreaForSave(session, password, area);
    WritePasswordArea(header.Description, area);
    header.InitialPercent = a.GrowthRate;
    header.Quantity = DateListCount(a);

    // The header goes to the new file straight from memory: the work file is
    // not touched, so a save that fails has nothing to put back.
    StoredTransaction stored = ToStored(header);
    stored.NextRecord = stored.PrevRecord = 0;
    if (!CompactCheckAndReplace(session, stored, path)) return false;

    a.Header() = header;
    session.password = password;
    a.AccountChanged = false;
    return true;
}

}  // namespace vestora
