#include "storage/work_file.h"

#include "storage/chain_edit.h"
#include "storage/file_steps.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace vestora {

// ---- Work-file life ---------------------------------------------------------------

bool WorkFileUsable(const WorkFileState& w) { return w.WorkFileOpen && w.WorkFile != kNoFile; }

FileSystem& WorkFilesOf(const WorkFileState& w, FileSystem& disk) { return w.Files ? *w.Files : disk; }

FileSystem& WorkFiles(FileContext& c) { return WorkFilesOf(c.work, c.files); }

std::string WorkNoteName(const std::string& workFileName) { return workFileName + kWorkNoteSuffix; }

std::string WorkFileFolder(const WorkFileState& w) {
    if (!w.WorkFileDir.empty()) return w.WorkFileDir;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : dir.string();
}

namespace {

constexpr std::string_view kNoteHeading = "VESTORA WORK FILE NOTE\n";
constexpr std::string_view kNoteOpened = "opened ";
constexpr std::string_view kNoteAccount = "account ";
constexpr std::string_view kNoteFile = "file ";

// A handful of tries is plenty: each name is new, and only another program
// looking for left-over work files at that very moment can hold its lock.
constexpr int kWorkFileTries = 4;

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The note, made exclusively under its new name so that a name someone else
// placed there is never followed (a stale one, left by a killed program, is
// removed first), then renamed over the note in one step. Every failure
// carries followUp and leaves the old note as it was.
FileResult WriteWorkNote(FileRetry& retry, FileSystem& fs, const std::string& note, std::string_view text,
                         int followUp) {
    const std::string fresh = NewWorkNoteName(note);
    ScopedFile file(fs);
    bool removedStale = false;
    if (FileResult opened = RunFileStep(
            retry, FileStep::Open, fresh,
            [&] {
                int err = fs.Open(fresh, OpenMode::CreateExclusive, file.out());
                if (err == EEXIST && !removedStale) {
                    removedStale = true;
                    if (fs.Unlink(fresh) == 0) err = fs.Open(fresh, OpenMode::CreateExclusive, file.out());
                }
                return err;
            },
            followUp);
        !opened)
        return opened;
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    FileResult written;
    try {
        written = RunFileStep(retry, FileStep::Write, fresh, [&] { return fs.WriteAt(file.get(), 0, bytes); }, followUp);
        if (written) written = RunFileStep(retry, FileStep::Close, fresh, [&] { return file.Close(); }, followUp);
        if (written)
            written = RunFileStep(retry, FileStep::Rename, note, [&] { return fs.Rename(fresh, note); }, followUp);
    } catch (...) {
        (void)file.Close();
        (void)fs.Unlink(fresh);
        throw;
    }
    if (!written) {
        (void)file.Close();
        (void)fs.Unlink(fresh);
    }
    return written;
}

// The note of the account at accountPath, named absolutely where it can be,
// as matched now.
std::string WorkNoteNow(const std::string& accountPath, const std::optional<FileIdentity>& identity) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(accountPath, ec);
    return WorkNoteText(ec ? accountPath : full.string(), NowSeconds(), identity);
}

}  // namespace

std::string NewWorkNoteName(const std::string& noteName) { return noteName + ".new"; }

std::string WorkNoteText(const std::string& accountPath, std::int64_t openedAt,
                         const std::optional<FileIdentity>& identity) {
    std::string text = std::string(kNoteHeading) + std::string(kNoteOpened) + std::to_string(openedAt) + "\n";
    if (identity)
        text += std::string(kNoteFile) + std::to_string(identity->device) + " " + std::to_string(identity->inode) +
                " " + std::to_string(identity->size) + " " + std::to_string(identity->modifiedNs) + "\n";
    return text + std::string(kNoteAccount) + accountPath;
}

namespace {

// A whole number of at most 19 digits up to the next blank or the end.
bool TakeNumber(std::string_view& text, std::uint64_t& value) {
    std::size_t n = 0;
    value = 0;
    while (n < text.size() && text[n] != ' ') {
        if (text[n] < '0' || text[n] > '9' || n == 19) return false;
        value = value * 10 + static_cast<std::uint64_t>(text[n] - '0');
        ++n;
    }
    if (n == 0) return false;
    text.remove_prefix(n < text.size() ? n + 1 : n);
    return true;
}

std::optional<FileIdentity> ParseIdentity(std::string_view line) {
    std::uint64_t device = 0, inode = 0, size = 0, ns = 0;
    if (!TakeNumber(line, device) || !TakeNumber(line, inode) || !TakeNumber(line, size) ||
        !TakeNumber(line, ns) || !line.empty())
        return std::nullopt;
    return FileIdentity{device, inode, size, static_cast<std::int64_t>(ns)};
}

}  // namespace

bool ParseWorkNote(std::string_view text, std::string& accountPath, std::int64_t& openedAt,
                   std::optional<FileIdentity>* identity) {
    if (text.substr(0, kNoteHeading.size()) != kNoteHeading) return false;
    text.remove_prefix(kNoteHeading.size());
    if (text.substr(0, kNoteOpened.size()) != kNoteOpened) return false;
    text.remove_prefix(kNoteOpened.size());
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || end == 0 || end > 19) return false;
    std::int64_t seconds = 0;
    for (char c : text.substr(0, end)) {
        if (c < '0' || c > '9') return false;
        seconds = seconds * 10 + (c - '0');
    }
    text.remove_prefix(end + 1);
    std::optional<FileIdentity> file;
    if (text.substr(0, kNoteFile.size()) == kNoteFile) {
        const std::size_t lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos) return false;
        file = ParseIdentity(text.substr(kNoteFile.size(), lineEnd - kNoteFile.size()));
        if (!file) return false;
        text.remove_prefix(lineEnd + 1);
    }
    if (text.substr(0, kNoteAccount.size()) != kNoteAccount) return false;
    text.remove_prefix(kNoteAccount.size());
    if (text.find('\0') != std::string_view::npos) return false;
    accountPath.assign(text);
    openedAt = seconds;
    if (identity) *identity = file;
    return true;
}

FileResult CreateWorkFile(FileContext& c, const std::string& accountPath,
                          const std::optional<FileIdentity>& identity) {
    DiscardWorkFile(c);
    WorkFileState& w = c.work;
    FileSystem& fs = WorkFiles(c);
    const std::string dir = WorkFileFolder(w);
    FileHandle file = kNoFile;
    std::string path;
    const std::string about = (std::filesystem::path(dir) / kWorkFilePrefix).string();
    for (int tries = 1;; ++tries) {
        // Message 35 follows every failure.
        if (FileResult made = RunFileStep(
                c.retry, FileStep::Open, about, [&] { return fs.MakeTempFile(dir, kWorkFilePrefix, file, path); },
                kFollowNoWorkFile);
            !made)
            return made;
        // A file system without locks leaves the work file unlocked; nothing
        // else is lost by that.
        if (fs.TryLock(file) != EWOULDBLOCK || tries == kWorkFileTries) break;
        (void)fs.Unlink(path);
        (void)fs.Close(file);
    }
    std::string note;
    if (!accountPath.empty()) {
        // The new work file is not the session's yet: whatever stops the note
        // (a failure, memory running out) takes the file away again.
        FileResult noted;
        try {
            note = WorkNoteName(path);
            noted = WriteWorkNote(c.retry, fs, note, WorkNoteNow(accountPath, identity), kFollowNoWorkFile);
        } catch (...) {
            (void)fs.Unlink(path);
            (void)fs.Close(file);
            throw;
        }
        if (!noted) {
            (void)fs.Unlink(path);
            (void)fs.Close(file);
            return noted;
        }
    }
    w.WorkFile = file;
    w.WorkFileName = path;
    w.NoteName = note;
    w.WorkFileOpen = true;
    ResetRecordCounters(w);
    return {};
}

FileResult RewriteWorkNote(FileContext& c, const std::string& accountPath) {
    WorkFileState& w = c.work;
    if (!w.WorkFileOpen || w.WorkFileName.empty()) return Refusal(FileStep::Check, kNoFollowUp);
    FileSystem& fs = WorkFiles(c);
    const std::string note = WorkNoteName(w.WorkFileName);
    if (accountPath.empty()) {
        (void)fs.Unlink(note);
        w.NoteName.clear();
        return {};
    }
    // The header first: the note then says what the whole work file matches.
    FileResult headerPut;
    if (w.HighRecord >= 1) {
        ChainEdit edit(w);
        edit.SetOffChain(1, ToStored(c.account.Header()));
        headerPut = edit.Commit(c);
    }
    const std::optional<FileIdentity> identity =
        w.OnDisk ? std::optional<FileIdentity>(w.OnDisk->identity) : std::nullopt;
    if (FileResult noted = WriteWorkNote(c.retry, fs, note, WorkNoteNow(accountPath, identity), kNoFollowUp);
        !noted)
        return noted;
    w.NoteName = note;
    return headerPut;
}

void DiscardWorkFile(FileContext& c) {
    WorkFileState& w = c.work;
    if (w.WorkFileOpen) {
        // Nothing more can be done about a failure here: the file is temporary
        // and nobody waits for it. The names go first, while the lock still
        // says that the files are in use.
        FileSystem& fs = WorkFiles(c);
        if (!w.NoteName.empty()) (void)fs.Unlink(w.NoteName);
        if (!w.WorkFileName.empty()) (void)fs.Unlink(w.WorkFileName);
        if (w.WorkFile != kNoFile) (void)fs.Close(w.WorkFile);
    }
    ReleaseAccountMark(c.files, w);
    w.OnDisk.reset();
    w.WorkFile = kNoFile;
    w.WorkFileOpen = false;
    w.WorkFileName.clear();
    w.NoteName.clear();
    ResetRecordCounters(w);
}

void ResetRecordCounters(WorkFileState& w) {
    w.HighRecord = 0;
    w.FreeRecordHead = 0;
    w.CurRecordNo = 0;
    w.FirstRecord = 0;
    w.LastRecord = 0;
    w.Records = std::vector<WorkRecordEntry>(1);
    w.PriceRecords = 0;
    w.Journal = WorkJournal();
}

// ---- The in-memory copy's entries -------------------------------------------------------

namespace {

// Bytes from to to of b are those of a new record (blank texts, numbers 0).
bool AsNew(std::span<const unsigned char, kRecordSize> b, std::size_t from, std::size_t to) {
    static const RecordBytes kNew = EncodeRecord(StoredTransaction{});
    return std::equal(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to),
                      kNew.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

WorkRecordEntry WorkEntryOf(std::int32_t recNo, std::span<const unsigned char, kRecordSize> bytes) {
    WorkRecordEntry e;
    const RecordReader in(bytes);
    e.Kind = in.I16(RecordOffset::Kind);
    e.Slot = in.I16(RecordOffset::Slot);
    e.NextRecord = in.I32(RecordOffset::NextRecord);
    e.PrevRecord = in.I32(RecordOffset::PrevRecord);
    e.TransDate = in.F64(RecordOffset::TransDate);
    e.MarketPrice = in.Money(RecordOffset::MarketPrice);
    // Byte for byte, so that a -0 or an odd NaN is never taken for a 0.
    e.PlainPrice = e.Kind == TransKind::Price && in.I32(RecordOffset::RecordNo) == recNo &&
                   AsNew(bytes, RecordOffset::Description, RecordOffset::TransDate) &&
                   AsNew(bytes, RecordOffset::FairMarketValue, RecordOffset::NextRecord);
    return e;
}

WorkRecordEntry WorkEntryOf(std::int32_t recNo, const StoredTransaction& record) {
    const RecordBytes bytes = EncodeRecord(record);
    return WorkEntryOf(recNo, bytes);
}

StoredTransaction PlainPriceRecord(std::int32_t recNo, const WorkRecordEntry& entry) {
    StoredTransaction s;
    s.Kind = TransKind::Price;
    s.RecordNo = recNo;
    s.Slot = entry.Slot;
    s.TransDate = entry.TransDate;
    s.MarketPrice = entry.MarketPrice;
    s.NextRecord = entry.NextRecord;
    s.PrevRecord = entry.PrevRecord;
    return s;
}

}  // namespace vestora
