#include "reports/report_support.h"

#include "storage/disk_errors.h"
#include "model/messages.h"
#include "prompt.h"

#include <system_error>

namespace vestora {

void CsvLine::Separate() {
    if (!first_) line_ += ',';
    first_ = false;
}

bool CsvTextNeedsGuard(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=': case '+': case '-': case '@': case '\t': case '\r': return true;
        default: return false;
    }
}

void CsvLine::Quoted(std::string_view text) {
    line_ += '"';
    for (char c : text) {
        if (c == '"') line_ += '"';
        line_ += c;
    }
    line_ += '"';
}

CsvLine& CsvLine::Text(std::string_view text) {
    Separate();
    Quoted(CsvTextNeedsGuard(text) ? "'" + std::string(text) : std::string(text));
    return *this;
}

CsvLine& CsvLine::FigureText(std::string_view figure) {
    Separate();
    Quoted(figure);
    return *this;
}

CsvLine& CsvLine::Empty(int n) {
    for (int i = 0; i < n; ++i) Text({});
    return *this;
}

CsvLine& CsvLine::Number(std::string_view plain) {
    Separate();
    line_ += plain;
    return *this;
}

Currency ExerciseBrokerFees(const RatesRecord& rates, std::int64_t sold) {
    return rates.BrokerFlat + Currency::FromDouble(static_cast<double>(sold) * rates.BrokerPerShare);
}

namespace {

// Passes every call on and keeps the last failure's errno, so that a failure
// the disk-error box does not know can still be named in the platform's words.
class ErrnoKeeper final : public FileSystem {
public:
    explicit ErrnoKeeper(FileSystem& inner) : inner_(inner) {}
    int last = 0;

    int Open(const std::string& path, OpenMode mode, FileHandle& file) override {
        return Keep(inner_.Open(path, mode, file));
    }
    int MakeTempFile(const std::string& dir, const std::string& prefix, FileHandle& file,
                     std::string& path) override {
        return Keep(inner_.MakeTempFile(dir, prefix, file, path));
    }
    int ReadAt(FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer,
               std::size_t& got) override {
        return Keep(inner_.ReadAt(file, offset, buffer, got));
    }
    int WriteAt(FileHandle file, std::uint64_t offset,
                std::span<const unsigned char> data) override {
        return Keep(inner_.WriteAt(file, offset, data));
    }
    int Write(FileHandle file, std::span<const unsigned char> data) override {
        return Keep(inner_.Write(file, data));
    }
    int Flush(FileHandle file) override { return Keep(inner_.Flush(file)); }
    int SyncFile(FileHandle file) override { return Keep(inner_.SyncFile(file)); }
    int SyncDir(const std::string& dir) override { return Keep(inner_.SyncDir(dir)); }
    int FileSize(FileHandle file, std::uint64_t& size) override {
        return Keep(inner_.FileSize(file, size));
    }
    int Rename(const std::string& from, const std::string& to) override {
        return Keep(inner_.Rename(from, to));
    }
    // Only the clean-up after a failure removes a file; its own failure must
    // not hide the one being reported.
    int Unlink(const std::string& path) override { return inner_.Unlink(path); }
    int Close(FileHandle file) override { return Keep(inner_.Close(file)); }
    bool Exists(const std::string& path) override { return inner_.Exists(path); }
    int Status(const std::string& path, FileStatus& status) override {
        return Keep(inner_.Status(path, status));
    }
    int MakeNamelessFile(const std::string& dir, FileHandle& file) override {
        return Keep(inner_.MakeNamelessFile(dir, file));
    }
    int LinkFile(FileHandle file, const std::string& dir, const std::string& prefix,
                 std::string& path) override {
        return Keep(inner_.LinkFile(file, dir, prefix, path));
    }
    int SetAccess(FileHandle file, const FileStatus& like) override {
        return Keep(inner_.SetAccess(file, like));
    }
    // Like Unlink, the lock and the listing serve only the clean-up.
    int TryLock(FileHandle file) override { return inner_.TryLock(file); }
    int ListFolder(const std::string& dir, std::vector<std::string>& names) override {
        return inner_.ListFolder(dir, names);
    }

private:
    int Keep(int err) {
        if (err) last = err;
        return err;
    }
    FileSystem& inner_;
};

}  // namespace

bool WriteReportFile(Session& session, FileSystem& fs, const std::string& path,
                     std::string_view text) {
    ErrnoKeeper keeper(fs);
    int number = 0;
    if (SafeReplaceFile(session, keeper, path, text, &number)) return true;
    if (number != 0 && !FindDiskError(number)) {
        const std::string description = keeper.last
                                            ? std::generic_category().message(keeper.last)
                                            : "File error " + std::to_string(number);
        ShowMessage(session, 41, Style::Exclamation, "\r\n" + description);
    }
    return false;
}

bool ReadChainRecord(Session& session, std::int32_t recNo, StoredTransaction& record) {
    if (!ReadRecord(session, recNo, record)) return false;
    // As ReadStoredChain gives it: numbered and linked as the chain says.
    const WorkRecordEntry& e = session.work.Records[static_cast<std::size_t>(recNo)];
    record.RecordNo = recNo;
    record.NextRecord = e.NextRecord;
    record.PrevRecord = e.PrevRecord;
    return true;
}

}  // namespace vestora
