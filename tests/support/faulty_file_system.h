// A file layer for tests and benchmarks: passes every call on and makes
// chosen calls fail.
#pragma once

#include "storage/file_layer.h"

#include <algorithm>
#include <csignal>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace vestora {

// The classes of calls a FaultyFileSystem counts and can make fail.
enum class IoOp {
    Open,  // Open, MakeTempFile and MakeNamelessFile
    Read,  // ReadAt
    Write,  // WriteAt and Write
    Flush,
    SyncFile,
    SyncDir,
    Size,  // FileSize
    Rename,  // Rename and LinkFile
    Unlink,
    Close,
};

// Passes every call on to another FileSystem, counting the calls, and makes
// chosen calls fail with a chosen errno instead. A failed call does nothing
// (a failed Close still closes, as the real one does). The questions and
// the bookkeeping (Exists, Status, SetAccess, TryLock, ListFolder) are neither
// counted nor failed.
class FaultyFileSystem final : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& inner) : inner_(&inner) {}

    // Fails the nth call (counted from 1) of class op and the times - 1 calls
    // of that class after it.
    void FailCall(IoOp op, int nth, int err, int times = 1);
    // Fails the nth counted call of any class, and the times - 1 after it.
    void FailStep(int nth, int err, int times = 1);
    // Throws std::bad_alloc in place of the nth call of class op, as if the
    // memory had run out inside it. The call does nothing, except that a
    // Close still closes first.
    void ThrowCall(IoOp op, int nth);
    // The same for the nth counted call of any class.
    void ThrowStep(int nth);
    // Kills the process (SIGKILL, as a kill from outside would) in place of
    // the nth call of class op: for a child that is to die at that step.
    void KillAtCall(IoOp op, int nth);
    // Forgets every planned failure and every count.
    void Reset();

    int Calls(IoOp op) const { return calls_[Index(op)]; }
    int Steps() const { return steps_; }
    // How many calls were made to fail, and the class of the first of them.
    int Failures() const { return failures_; }
    std::optional<IoOp> FirstFailedOp() const { return firstFailed_; }

    int Open(const std::string& path, OpenMode mode, FileHandle& file) override;
    int MakeTempFile(const std::string& dir, const std::string& prefix, FileHandle& file,
                     std::string& path) override;
    int ReadAt(FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer,
               std::size_t& got) override;
    int WriteAt(FileHandle file, std::uint64_t offset, std::span<const unsigned char> data) override;
    int Write(FileHandle file, std::span<const unsigned char> data) override;
    int Flush(FileHandle file) override;
    int SyncFile(FileHandle file) override;
    int SyncDir(const std::string& dir) override;
    int FileSize(FileHandle file, std::uint64_t& size) override;
    int Rename(const std::string& from, const std::string& to) override;
    int Unlink(const std::string& path) override;
    int Close(FileHandle file) override;
    bool Exists(const std::string& path) override;
    int Status(const std::string& path, FileStatus& status) override;
    int MakeNamelessFile(const std::string& dir, FileHandle& file) override;
    int LinkFile(FileHandle file, const std::string& dir, const std::string& prefix,
                 std::string& path) override;
    int SetAccess(FileHandle file, const FileStatus& like) override;
    int TryLock(FileHandle file) override;
    int ListFolder(const std::string& dir, std::vector<std::string>& names) override;
    int PlaceOpenMark(FileHandle file, std::int64_t at) override { return inner_->PlaceOpenMark(file, at); }
    int FindOpenMark(FileHandle file, std::int64_t& at) override { return inner_->FindOpenMark(file, at); }

private:
    static constexpr int kOpCount = static_cast<int>(IoOp::Close) + 1;
    static constexpr int Index(IoOp op) { return static_cast<int>(op); }

    struct Fault {
        std::optional<IoOp> op;  // none: any class, counted by steps
        int first;
        int last;
        int err;
        bool throws = false;  // std::bad_alloc in place of err
        bool kills = false;   // SIGKILL in place of err
    };

    // Counts one call of class op; returns the errno it is to fail with, or 0,
    // or throws the planned std::bad_alloc.
    int Count(IoOp op);

    FileSystem* inner_;
    std::vector<Fault> faults_;
    int calls_[kOpCount] = {};
    int steps_ = 0;
    int failures_ = 0;
    std::optional<IoOp> firstFailed_;
};

inline void FaultyFileSystem::FailCall(IoOp op, int nth, int err, int times) {
    faults_.push_back({op, nth, nth + times - 1, err});
}

inline void FaultyFileSystem::FailStep(int nth, int err, int times) {
    faults_.push_back({std::nullopt, nth, nth + times - 1, err});
}

inline void FaultyFileSystem::ThrowCall(IoOp op, int nth) { faults_.push_back({op, nth, nth, 0, true}); }

inline void FaultyFileSystem::ThrowStep(int nth) { faults_.push_back({std::nullopt, nth, nth, 0, true}); }

inline void FaultyFileSystem::KillAtCall(IoOp op, int nth) { faults_.push_back({op, nth, nth, 0, false, true}); }

inline void FaultyFileSystem::Reset() {
    faults_.clear();
    std::fill(std::begin(calls_), std::end(calls_), 0);
    steps_ = 0;
    failures_ = 0;
    firstFailed_.reset();
}

inline int FaultyFileSystem::Count(IoOp op) {
    const int nthOfOp = ++calls_[Index(op)];
    const int nthStep = ++steps_;
    for (const Fault& fault : faults_) {
        int n = fault.op ? (*fault.op == op ? nthOfOp : 0) : nthStep;
        if (n >= fault.first && n <= fault.last) {
            ++failures_;
            if (!firstFailed_) firstFailed_ = op;
            if (fault.kills) ::raise(SIGKILL);
            if (fault.throws) throw std::bad_alloc();
            return fault.err;
        }
    }
    return 0;
}

inline int FaultyFileSystem::Open(const std::string& path, OpenMode mode, FileHandle& file) {
    if (int err = Count(IoOp::Open)) return err;
    return inner_->Open(path, mode, file);
}

inline int FaultyFileSystem::MakeTempFile(const std::string& dir, const std::string& prefix,
                                   FileHandle& file, std::string& path) {
    if (int err = Count(IoOp::Open)) return err;
    return inner_->MakeTempFile(dir, prefix, file, path);
}

inline int FaultyFileSystem::ReadAt(FileHandle file, std::uint64_t offset,
                             std::span<unsigned char> buffer, std::size_t& got) {
    got = 0;
    if (int err = Count(IoOp::Read)) return err;
    return inner_->ReadAt(file, offset, buffer, got);
}

inline int FaultyFileSystem::WriteAt(FileHandle file, std::uint64_t offset,
                              std::span<const unsigned char> data) {
    if (int err = Count(IoOp::Write)) return err;
    return inner_->WriteAt(file, offset, data);
}

inline int FaultyFileSystem::Write(FileHandle file, std::span<const unsigned char> data) {
    if (int err = Count(IoOp::Write)) return err;
    return inner_->Write(file, data);
}

inline int FaultyFileSystem::Flush(FileHandle file) {
    if (int err = Count(IoOp::Flush)) return err;
    return inner_->Flush(file);
}

inline int FaultyFileSystem::SyncFile(FileHandle file) {
    if (int err = Count(IoOp::SyncFile)) return err;
    return inner_->SyncFile(file);
}

inline int FaultyFileSystem::SyncDir(const std::string& dir) {
    if (int err = Count(IoOp::SyncDir)) return err;
    return inner_->SyncDir(dir);
}

inline int FaultyFileSystem::FileSize(FileHandle file, std::uint64_t& size) {
    if (int err = Count(IoOp::Size)) return err;
    return inner_->FileSize(file, size);
}

inline int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
    if (int err = Count(IoOp::Rename)) return err;
    return inner_->Rename(from, to);
}

inline int FaultyFileSystem::Unlink(const std::string& path) {
    if (int err = Count(IoOp::Unlink)) return err;
    return inner_->Unlink(path);
}

inline int FaultyFileSystem::Close(FileHandle file) {
    int err = 0;
    try {
        err = Count(IoOp::Close);
    } catch (...) {
        (void)inner_->Close(file);
        throw;
    }
    const int closed = inner_->Close(file);
    return err ? err : closed;
}

inline bool FaultyFileSystem::Exists(const std::string& path) { return inner_->Exists(path); }

inline int FaultyFileSystem::Status(const std::string& path, FileStatus& status) { return inner_->Status(path, status); }

inline int FaultyFileSystem::MakeNamelessFile(const std::string& dir, FileHandle& file) {
    if (int err = Count(IoOp::Open)) return err;
    return inner_->MakeNamelessFile(dir, file);
}

inline int FaultyFileSystem::LinkFile(FileHandle file, const std::string& dir, const std::string& prefix,
                               std::string& path) {
    if (int err = Count(IoOp::Rename)) return err;
    return inner_->LinkFile(file, dir, prefix, path);
}

inline int FaultyFileSystem::SetAccess(FileHandle file, const FileStatus& like) { return inner_->SetAccess(file, like); }

inline int FaultyFileSystem::TryLock(FileHandle file) { return inner_->TryLock(file); }

inline int FaultyFileSystem::ListFolder(const std::string& dir, std::vector<std::string>& names) {
    return inner_->ListFolder(dir, names);
}

}  // namespace vestora
