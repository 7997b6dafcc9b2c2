/*
 * Writes an image to a folder as an account file, takes ValidateAccountImage's verdict on the raw
 * bytes as the prediction, then runs ReadAccount and holds the result to it. An account that opens
 * is walked in memory, compared with its work file and backup, and saved. A second session reopens
 * that save and saves it again, and the two saves must match byte for byte. Each stage reads what
 * the one before it wrote, so their order is fixed. The check for leftovers comes last, once both
 * sessions have discarded their work files.
 */
#include "reader_check.h"

#include "storage/account_file.h"
#include "storage/account_io.h"
#include "model/account.h"
#include "storage/record_codec.h"
#include "prompt.h"
#include "session.h"
#include "session_files.h"
#include "support/work_file_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vestora::fuzz {

namespace {

// Answers every box with Cancel and every password request with a cancel,
// so that no Argon2 hash is ever computed; shows nothing.
class QuietPrompt final : public Prompt {
public:
    Answer Show(const std::string&, int, const std::string&) override {
        ++shown;
        return Answer::Cancel;
    }
    bool AskPassword(const PasswordRequest&, std::string&) override {
        ++passwordRequests;
        return false;
    }
    // Counted so that CheckAccountImage can require exactly one box for a refused image and
    // exactly one request for a protected one.
    int shown = 0;
    int passwordRequests = 0;
};

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "account reader check failed: %s\n", what);
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// A function rather than assert: many conditions do the work themselves, such as fs.Open or
// WriteAccount, and must run even where NDEBUG is defined.
void Require(bool condition, const char* what) {
    if (!condition) Broken(what);
}

using Data = std::vector<unsigned char>;

// Truncates, so no bytes of a longer file from an earlier image survive under the same path. The
// file layer's calls return 0 for success.
void PutFile(FileSystem& fs, const std::string& path, std::span<const unsigned char> bytes) {
    FileHandle file = kNoFile;
    Require(fs.Open(path, OpenMode::CreateTruncate, file) == 0, "cannot create the input file");
    Require(fs.WriteAt(file, 0, bytes) == 0, "cannot write the input file");
    Require(fs.Close(file) == 0, "cannot close the input file");
}

// Reads the whole file in one call and treats a short read as a failure; an empty file gives an
// empty vector.
Data GetFile(FileSystem& fs, const std::string& path) {
    FileHandle file = kNoFile;
    Require(fs.Open(path, OpenMode::Read, file) == 0, "cannot open a file the check wrote");
    std::uint64_t size = 0;
    Require(fs.FileSize(file, size) == 0, "cannot measure a file the check wrote");
    Data data(static_cast<std::size_t>(size));
    std::size_t got = 0;
    Require(fs.ReadAt(file, 0, data, got) == 0 && got == data.size(), "cannot read a file the check wrote");
    Require(fs.Close(file) == 0, "cannot close a file the check wrote");
    return data;
}

// Must run before ReadAccount. The work file goes into the checked folder, where the final listing
// can find one left behind, and the fixed date keeps the clock out of the result.
void StartSession(Session& session, const CheckDisk& disk) {
    session.SetFileSystem(disk.fs);
    session.work.WorkFileDir = disk.dir;
    session.SetToday(DateSerialFromYMD(2024, 6, 1));
}

// Index 0 is the null link of the lists, so even an account without records keeps one element in
// Transactions.
bool IsEmptyAccount(const Account& a) {
    return a.Transactions.size() == 1 && a.SlotsAllocated == 0 && a.FirstTrans == 0 && a.LastTrans == 0 &&
           a.GrantIndex.Rows() == 0 && a.TransCount == 0;
}

// Every walk of the loaded account and of its work file's chain, each bounded
// by the number of records, must end where the account says it ends.
void CheckWalks(const Session& session, const AccountImageCheck& check) {
    const Account& a = session.account;
    Require(a.SlotsAllocated == check.TransCount, "SlotsAllocated is not the number of records");
    // One more than the slots, for the unused index 0: three records take slots 1 to 3 in a vector
    // of four.
    Require(a.Transactions.size() == static_cast<std::size_t>(a.SlotsAllocated) + 1, "Transactions is sized wrong");
    Require(a.FreeTrans == 0, "a loaded account has free slots");
    Require(a.GrantCount() == check.GrantCount, "the grant count is not the number of grant records");
    Require(a.GrantIndex.Rows() >= a.GrantCount(), "GrantIndex has too few rows");

    // The date list.
    std::int32_t count = 0;
    std::int32_t exercises = 0;
    std::int16_t prev = 0;
    for (std::int16_t s = a.FirstTrans; s != 0; s = a.Transactions[static_cast<std::size_t>(s)].NextByDate) {
        // Has to come before any use of s as an index; the loop's own step reads the same element
        // afterwards.
        Require(a.IsSlot(s), "the date list leaves the slots");
        // Turns a cycle into a failure instead of a hang: with three slots, a fourth visit stops
        // here.
        Require(++count <= a.SlotsAllocated, "the date list does not end");
        const Transaction& t = a.Transactions[static_cast<std::size_t>(s)];
        Require(t.PrevByDate == prev, "the date list's back links disagree");
        Require(t.Slot == s, "a slot does not know its index");
        Require(t.Kind >= TransKind::Tax && t.Kind <= TransKind::Grant && t.Kind != TransKind::Price,
                "the date list holds a record of the wrong kind");
        if (prev != 0) {
            const Transaction& p = a.Transactions[static_cast<std::size_t>(prev)];
            // Records of one date are ordered by the numeric order of their kinds; equal kinds on
            // the same date may stand in either order.
            Require(p.TransDate < t.TransDate || (p.TransDate == t.TransDate && p.Kind <= t.Kind),
                    "the date list is not in date order");
        }
        if (t.Kind == TransKind::Exercise) ++exercises;
        prev = s;
    }
    // Each slot has one successor, so a walk that ended visited no slot twice, and an equal count
    // means that it reached them all.
    Require(count == check.TransCount, "the date list misses records");
    Require(a.LastTrans == prev, "LastTrans is not the end of the date list");

    // The grant lists.
    std::int32_t members = 0;
    for (int g = 1; g <= a.GrantCount(); ++g) {
        std::int16_t s = a.GrantIndex(g, 1);
        std::int16_t last = 0;
        std::int32_t steps = 0;
        while (s != 0) {
            Require(a.IsSlot(s), "a grant list leaves the slots");
            Require(++steps <= a.SlotsAllocated, "a grant list does not end");
            const Transaction& t = a.Transactions[static_cast<std::size_t>(s)];
            Require(t.GrantNo == g, "a grant list holds another grant's record");
            // The first step must be the grant itself and each later one an exercise of it.
            Require(t.Kind == (steps == 1 ? TransKind::Grant : TransKind::Exercise),
                    "a grant list does not start with its grant record");
            Require(t.PrevInGrant == last, "a grant list's back links disagree");
            last = s;
            s = t.NextInGrant;
        }
        Require(steps >= 1 && a.GrantIndex(g, 2) == last, "GrantIndex(g, 2) is not the end of the grant list");
        members += steps;
    }
    // Two grants with three exercises in the date list must give five members. Since each member's
    // GrantNo was matched to its list, none can be counted under two grants, and an unlinked
    // exercise leaves the sum short.
    Require(members == a.GrantCount() + exercises, "the grant lists miss records");

    // The work file's chain, as indexed.
    const WorkFileState& w = session.work;
    Require(w.HighRecord == check.RecordCount, "HighRecord is not the number of records");
    Require(w.FreeRecordHead == 0, "a loaded work file has free records");
    std::int32_t chained = 0;
    std::int32_t prevRecord = 0;
    for (std::int32_t r = w.FirstRecord; r != 0; r = w.Records[static_cast<std::size_t>(r)].NextRecord) {
        // Record 1 is not part of the chain, so links start at 2, and five records make a chain of
        // four. The vector's size is tested as well because HighRecord is stored apart from it.
        Require(r >= 2 && r <= w.HighRecord && static_cast<std::size_t>(r) < w.Records.size(),
                "the work file's chain leaves its records");
        Require(++chained <= w.HighRecord, "the work file's chain does not end");
        Require(w.Records[static_cast<std::size_t>(r)].PrevRecord == prevRecord,
                "the work file's back links disagree");
        prevRecord = r;
    }
    Require(chained == check.RecordCount - 1, "the work file's chain misses records");
    Require(w.LastRecord == prevRecord, "LastRecord is not the end of the chain");
}

}  // namespace

CheckOutcome CheckAccountImage(std::span<const unsigned char> image, const CheckDisk& disk) {
    CheckOutcome outcome;
    const std::string path = disk.dir + "/acct.kvt";
    const std::string saved = disk.dir + "/saved.kvt";
    const std::string again = disk.dir + "/again.kvt";
    PutFile(disk.fs, path, image);

    const AccountImageCheck check = ValidateAccountImage(image);
    outcome.accepted = check.Ok();
    // The division drops a partial record at the end, so an image shorter than one record counts
    // as none and must be refused.
    const std::size_t records = image.size() / kRecordSize;
    if (records == 0 || records > static_cast<std::size_t>(kMaxFileRecords))
        Require(!check.Ok(), "an image of no or too many records was accepted");
    if (check.Ok()) Require(check.RecordCount == static_cast<std::int32_t>(records), "RecordCount is wrong");

    // A damaged file keeps the backup an earlier opening made.
    const bool hadBackup = disk.fs.Exists(BackupPathFor(path));
    // Read before ReadAccount runs, since opening the file is what may replace the backup.
    const Data oldBackup = hadBackup ? GetFile(disk.fs, BackupPathFor(path)) : Data{};
    // All three conditions are needed: with no earlier backup, even a damaged file must get one.
    const bool keepsBackup = hadBackup && check.Ok() &&
                             LooksDamaged(AccountFileImage{Data(image.begin(), image.end()), check, std::nullopt});
    {
        QuietPrompt prompt;
        Session session(prompt);
        StartSession(session, disk);
        outcome.opened = ReadAccount(session, path);

        // A protected image belongs with the refused ones because QuietPrompt cancels the password
        // request.
        if (!check.Ok() || check.HasPassword) {
            Require(!outcome.opened, "a refused or protected image was opened");
            Require(!session.work.WorkFileOpen, "a refused image left a work file open");
            Require(IsEmptyAccount(session.account), "a refused image left an account behind");
            Require(!check.Ok() || prompt.passwordRequests == 1, "a protected image did not ask for its password");
            Require(check.Ok() || prompt.shown == 1, "a refused image did not say so once");
        } else {
            Require(outcome.opened, "an accepted image did not open");
            CheckWalks(session, check);
            Require(WorkFileMatchesIndex(session), "the work file and its index disagree");
            std::vector<StoredTransaction> chain;
            Require(ReadStoredChain(session, chain), "the work file's chain cannot be read");
            Require(chain.size() == static_cast<std::size_t>(check.RecordCount - 1), "the stored chain misses records");

            const Data backup = GetFile(disk.fs, BackupPathFor(path));
            if (keepsBackup) {
                Require(backup == oldBackup, "a damaged file replaced its backup");
            } else {
                // The size is compared first because std::equal takes its length from the backup
                // and would otherwise run past a shorter image. Bytes after the last whole record
                // are not expected in the backup.
                Require(backup.size() == records * kRecordSize &&
                            std::equal(backup.begin(), backup.end(), image.begin()),
                        "the backup is not the file's records");
            }

            Require(WriteAccount(session, saved), "an opened account could not be saved");
            Require(!session.account.AccountChanged, "a save left the account marked as changed");
        }
        // Runs for refused images too, so that nothing of this session remains for the final
        // checks to find.
        DiscardWorkFile(session);
    }

    if (outcome.opened) {
        const Data first = GetFile(disk.fs, saved);
        const AccountImageCheck savedCheck = ValidateAccountImage(first);
        Require(savedCheck.Ok(), "a saved account is refused by the reader");
        // Only images without a password get this far, so the save must not have one either.
        Require(savedCheck.TransCount == check.TransCount && savedCheck.PriceCount == check.PriceCount &&
                    savedCheck.GrantCount == check.GrantCount && !savedCheck.HasPassword,
                "a saved account holds other records than the file it came from");

        QuietPrompt prompt;
        Session session(prompt);
        StartSession(session, disk);
        Require(ReadAccount(session, saved), "a saved account does not open");
        Require(WriteAccount(session, again), "a reopened account could not be saved");
        DiscardWorkFile(session);
        // The two saves are compared with each other; the first is not required to equal the
        // input's bytes.
        Require(GetFile(disk.fs, again) == first, "saving a reopened account changed its bytes");
    }

    // Nothing is left open or behind but the files the check itself made.
    if (disk.openHandles) {
        // A negative count means that the layer cannot tell, and passes.
        const long open = disk.openHandles();
        Require(open < 0 || open == 0, "a file was left open");
    }
    for (const std::string& name : disk.names()) {
        // saved.BAK comes from reopening saved.kvt, just as acct.BAK comes from the first opening.
        // again.kvt is never opened as an account, so a backup of it would be a leftover.
        const bool expected = name == "acct.kvt" || name == "acct.BAK" || name == "saved.kvt" ||
                              name == "saved.BAK" || name == "again.kvt";
        if (!expected) Broken(("a file was left behind: " + name).c_str());
    }
    return outcome;
}

}  // namespace vestora::fuzz
