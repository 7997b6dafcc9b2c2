#include "storage/account_io.h"

#include "storage/account_file.h"
#include "storage/file_layer.h"
#include "storage/file_names.h"
#include "storage/password.h"
#include "calc/growth.h"
#include "calc/stop_point.h"
#include "storage/record_codec.h"
#include "calc/returns.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

namespace vestora {

namespace {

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
    bool FromGrant = false;          // the last priced record is a grant: no price
};

// Builds the account from the work image, which ValidateAccountImage has
// accepted. False only if the two disagree, which leaves account unusable.
bool BuildAccount(std::span<const unsigned char> work, const AccountImageCheck& check, Account& a,
                  Selection& selected, LoadedPrice& latest) {
    a = Account{};
    ResetTransactions(a);
    ResetGrants(a);
    a.Transactions.resize(static_cast<std::size_t>(check.TransCount) + 1);
    a.GrantIndex.Reset(check.GrantCount);

    const StoredTransaction header = DecodeAt(work, 1);
    LoadStoredFields(a.Header(), header);
    selected.GrowthRate = header.InitialPercent;

    std::int16_t n = 0;
    for (std::size_t r = 2; r <= static_cast<std::size_t>(check.RecordCount); ++r) {
        StopPoint();
        const StoredTransaction s = DecodeAt(work, r);
        if (s.Kind == TransKind::Price || s.Kind == TransKind::Exercise || s.Kind == TransKind::Grant) {
            ++a.TransCount;
            latest = {s.MarketPrice, s.TransDate, s.Kind == TransKind::Grant};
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
            selected.HasGrants = true;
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

WholeFileRead ReadWholeAccountFile(FileContext& c, const std::string& path, std::vector<unsigned char>& image,
                                   bool askRetry) {
    WholeFileRead result;
    image.clear();
    FileSystem& fs = c.files;
    ScopedFile file(fs);
    if (FileResult opened = OpenDataFile(c, path, OpenMode::Read, file.out()); !opened) {
        result.Outcome = WholeFileRead::CannotOpen;
        result.Result = opened;
        return result;
    }
    // A step that fails goes to the context's retry, or, unasked, is only kept.
    NoRetry unasked;
    auto step = [&](FileStep what, auto call) {
        result.Result = RunFileStep(askRetry ? c.retry : unasked, what, path, call);
        return result.Result.ok();
    };
    if (!step(FileStep::Size, [&] { return fs.FileSize(file.get(), result.Size); })) {
        result.Outcome = WholeFileRead::SizeFailed;
        return result;
    }
    if (result.Size > kMaxAccountFileBytes) {
        result.Outcome = WholeFileRead::TooLarge;
        result.Result =
            Refusal(FileStep::Check, kFollowNotValid, "the file is larger than any account file can be", path);
        return result;
    }
    image.assign(static_cast<std::size_t>(result.Size), 0);
    std::size_t got = 0;
    const bool read = step(FileStep::Read, [&] { return fs.ReadAt(file.get(), 0, image, got); });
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
        StopPoint();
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

bool WriteBackupQuietly(FileSystem& fs, const std::string& backup, std::span<const unsigned char> records) {
    NoRetry quiet;
    return SafeReplaceFile(quiet, fs, backup, records, FileAccess::Private).ok();
}

namespace {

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
    explicit PreviousWorkFile(FileContext& c) : c_(c) {
        // Everything that can throw comes before the first move.
        WorkFileState fresh;
        fresh.WorkFileDir = c.work.WorkFileDir;
        fresh.Files = c.work.Files;
        previous_ = std::move(c.work);
        c.work = std::move(fresh);
    }
    PreviousWorkFile(const PreviousWorkFile&) = delete;
    PreviousWorkFile& operator=(const PreviousWorkFile&) = delete;

    // Discards the new work file and brings the previous one back.
    void Restore() noexcept {
        WorkFileState& w = c_.work;
        if (w.WorkFileOpen) ReleaseWorkFile(FilesOf(w), w.WorkFile, w.WorkFileName, w.NoteName);
        c_.work = std::move(previous_);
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
        if (previous_.AccountMark != kNoFile) ReleaseWorkFile(c_.files, previous_.AccountMark, {}, {});
        previous_.AccountMark = kNoFile;
        previous_.WorkFileOpen = false;
        previous_.WorkFile = kNoFile;
    }

private:
    FileSystem& FilesOf(const WorkFileState& w) const { return WorkFilesOf(w, c_.files); }

    FileContext& c_;
    WorkFileState previous_;
};

}  // namespace

FileResult LoadAccountFile(FileContext& c, const std::string& path, AccountFileImage& file) {
    file.check = AccountImageCheck{};
    file.identity = IdentityOfTarget(c.files, path);
    if (const WholeFileRead read = ReadWholeAccountFile(c, path, file.bytes); read.Outcome != WholeFileRead::Read)
        return read.Result;
    file.check = ValidateAccountImage(file.bytes);
    if (!file.check.Ok()) return Refusal(FileStep::Check, kFollowNotValid, file.check.Reason, path);
    return {};
}

bool LooksDamaged(const AccountFileImage& file) {
    const AccountImageCheck& check = file.check;
    if (file.bytes.size() % kRecordSize != 0) return true;
    const auto count = static_cast<std::size_t>(check.RecordCount);
    if (count == 0 || file.bytes.size() < count * kRecordSize) return true;
    const StoredTransaction header = DecodeAt(file.bytes, 1);
    if (header.GrantNo != check.GrantCount || header.Quantity != check.TransCount || header.NextRecord != 0 ||
        header.PrevRecord != 0)
        return true;
    std::int16_t prices = 0;
    std::int16_t others = 0;
    for (std::size_t r = 2; r <= count; ++r) {
        const StoredTransaction s = DecodeAt(file.bytes, r);
        const std::int16_t slot = s.Kind == TransKind::Price ? ++prices : ++others;
        if (s.RecordNo != static_cast<std::int32_t>(r) || s.Slot != slot ||
            s.PrevRecord != (r == 2 ? 0 : static_cast<std::int32_t>(r - 1)) ||
            s.NextRecord != (r == count ? 0 : static_cast<std::int32_t>(r + 1)))
            return true;
    }
    return false;
}

PasswordArea PasswordAreaOf(const AccountFileImage& file) {
    return PasswordAreaToCheck(DecodeAt(file.bytes, 1).Description, file.check.HasPassword);
}

FileResult InstallAccount(FileContext& c, const std::string& path, AccountFileImage& file,
                          const PasswordState& password, DateSerial today, const ReadOptions& options,
                          OpenedAccount& opened) {
    opened = OpenedAccount{};
    const AccountImageCheck& check = file.check;
    const std::span<unsigned char> records(file.bytes.data(),
                                           static_cast<std::size_t>(check.RecordCount) * kRecordSize);

    // A backup under the file's own name would replace the file being opened.
    // One that cannot be made never stops the opening: it is said once, by the
    // caller, once the account is open.
    if (options.MakeBackup) RemoveLeftOverSaves(c.files, path);
    const std::string backup = options.MakeBackup ? BackupPathFor(path) : std::string();
    const bool backupDue = !backup.empty() && backup != path;
    // Kept before MakeWorkImage puts the records right.
    std::optional<PendingBackup> later;
    if (backupDue && options.BackupLater) later = PendingBackup{backup, {records.begin(), records.end()}};
    const bool noBackup = backupDue && !options.BackupLater && !WriteBackupQuietly(c.files, backup, records);
    // What was read, before the records are put right for the work file.
    std::optional<AccountOnDisk> onDisk;
    if (file.identity && options.MaySave) onDisk = AccountOnDisk{*file.identity, HashOfContents(file.bytes)};

    // From here on the new work file is made beside the old one; whatever
    // fails puts the old one back.
    PreviousWorkFile previous(c);
    try {
        auto giveUp = [&previous](FileResult failed) {
            previous.Restore();
            return failed;
        };
        if (FileResult made = CreateWorkFile(c, path, file.identity); !made) return giveUp(made);
        // The backup has been written from the bytes as they were.
        MakeWorkImage(records, check);
        if (FileResult written = WriteWorkImage(c, records); !written) return giveUp(written);

        Account loaded;
        Selection selected;
        LoadedPrice latest;
        if (!BuildAccount(records, check, loaded, selected, latest))
            return giveUp(Refusal(FileStep::Check, kFollowNotValid, "the records do not make an account", path));
        selected.Date = today;
        selected.BasePrice = latest.Price;
        // Without a priced record the base is 0 at the opening date: nothing to
        // project, from no day.
        selected.BasePriceDate = latest.Date.value_or(today);
        selected.Price = latest.Price;
        selected.NoPrice = !latest.Date || latest.FromGrant;
        // All grants, even before the first: a grant added later is then shown at once.
        selected.Grant = -1;
        loaded.AccountChanged = false;
        try {
            ProjectPrice(loaded, selected);
        } catch (const CalcError& error) {
            // The account is sound; only this projection cannot be made.
            opened.Errors.push_back(error);
        }
        loaded.Header().MarketPrice = selected.Price;
        try {
            ApplyRatesInForce(loaded, SelectRatesAt(loaded, selected.Date));
        } catch (const CalcError& error) {
            opened.Errors.push_back(error);
        }
        if (noBackup) opened.MissingBackup = backup;
        opened.Backup = std::move(later);

        previous.RemovePreviousName();
        // Nothing below can fail.
        c.work.LatestPrice = selected.Price;
        c.work.LatestPriceDate = latest.Date;
        c.work.OnDisk = std::move(onDisk);
        c.account = std::move(loaded);
        c.selection = selected;
        c.password = password;
    } catch (...) {
        previous.Restore();
        throw;
    }
    previous.ClosePrevious();
    return {};
}

// ---- Saving ------------------------------------------------------------------------------

namespace {

// The chain compacted behind header, which is written as it is.
FileResult CompactBehind(FileContext& c, const StoredTransaction& header, std::vector<unsigned char>& image) {
    image.clear();
    std::vector<StoredTransaction> chain;
    if (FileResult read = ReadStoredChain(c, chain); !read) return read;

    std::vector<unsigned char> out((chain.size() + 1) * kRecordSize);
    EncodeRecord(header, RecordIn(out, 1));
    std::int32_t prices = 0;
    std::int32_t others = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        StoredTransaction s = chain[i];
        const std::int32_t ordinal = s.Kind == TransKind::Price ? ++prices : ++others;
        if (ordinal > kMaxSlots)
            return Refusal(FileStep::Check, kFollowUnknown, "The account holds more records than a file can.");
        const auto recNo = static_cast<std::int32_t>(i + 2);
        s.Slot = static_cast<std::int16_t>(ordinal);
        s.RecordNo = recNo;
        s.PrevRecord = i == 0 ? 0 : recNo - 1;
        s.NextRecord = i + 1 == chain.size() ? 0 : recNo + 1;
        EncodeRecord(s, RecordIn(out, i + 2));
    }
    image = std::move(out);
    return {};
}

}  // namespace

FileResult CompactRecords(FileContext& c, std::vector<unsigned char>& image) {
    image.clear();
    StoredTransaction header;
    if (FileResult read = ReadRecord(c, 1, header); !read) return read;
    return CompactBehind(c, header, image);
}

namespace {

// The work file's chain compacted behind the new header, checked and put in
// place of path.
FileResult CompactCheckAndReplace(FileContext& c, const StoredTransaction& header, const std::string& path,
                                  ContentHash& written) {
    std::vector<unsigned char> image;
    if (FileResult compacted = CompactBehind(c, header, image); !compacted) return compacted;
    // Never replace a good file with one the reader would refuse.
    if (const AccountImageCheck check = ValidateAccountImage(image); !check.Ok())
        return Refusal(FileStep::Check, kFollowUnknown, "The account cannot be saved: " + check.Reason + ".");
    written = HashOfContents(image);
    return SafeReplaceFile(c.retry, c.files, path, image);
}

Transaction SignedHeader(const Account& a) {
    Transaction header = a.Header();
    WriteSignatureArea(header.Description);
    return header;
}

}  // namespace

FileResult AccountToSave(const FileContext& c) {
    if (!WorkFileUsable(c.work)) return Refusal(FileStep::Check, kFollowUnknown, "No account is open.");
    return {};
}

PasswordArea PasswordAreaToSave(const Account& a) { return ReadPasswordArea(SignedHeader(a).Description); }

FileResult WriteAccount(FileContext& c, const std::string& path, const PasswordState& password,
                        const PasswordArea& area) {
    if (FileResult open = AccountToSave(c); !open) return open;
    Account& a = c.account;

    // The new header and password state stay aside until the save is done.
    Transaction header = SignedHeader(a);
    WritePasswordArea(header.Description, area);
    header.InitialPercent = c.selection.GrowthRate;
    header.Quantity = DateListCount(a);

    // The header goes to the new file straight from memory: the work file is
    // not touched, so a save that fails has nothing to put back.
    StoredTransaction stored = ToStored(header);
    stored.NextRecord = stored.PrevRecord = 0;
    ContentHash written{};
    if (FileResult replaced = CompactCheckAndReplace(c, stored, path, written); !replaced) return replaced;

    const std::optional<FileIdentity> saved = IdentityOfTarget(c.files, path);
    if (saved) c.work.OnDisk = AccountOnDisk{*saved, written};
    else c.work.OnDisk.reset();
    a.Header() = header;
    c.password = password;
    a.AccountChanged = false;
    return {};
}

}  // namespace vestora
