// An open account with its work file in a private folder, built through the
// core's own whole operations, with a file layer that tests can make fail and
// comparisons of the account and the work file before and after.
#pragma once

#include "storage/account_file.h"
#include "storage/file_layer.h"
#include "model/account.h"
#include "storage/record_codec.h"
#include "session.h"
#include "session_files.h"
#include "support/faulty_file_system.h"
#include "support/work_file_check.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vestora::testing {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives no bytes and no failure, just as an empty file does. A test
// that must tell the two apart has to check for the file itself.
inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The old content is dropped first, so writing fewer bytes than the file held leaves no old tail
// behind. The stream closes on return, so a read that follows sees the new bytes.
inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The class of a file call, for a trace of which call was made to fail.
inline const char* OpName(std::optional<IoOp> op) {
    // An empty op stands for a run in which no call was made to fail.
    if (!op) return "none";
    switch (*op) {
        case IoOp::Open: return "open";
        case IoOp::Read: return "read";
        case IoOp::Write: return "write";
        case IoOp::Flush: return "flush";
        case IoOp::SyncFile: return "sync file";
        case IoOp::SyncDir: return "sync folder";
        case IoOp::Size: return "size";
        case IoOp::Rename: return "rename";
        case IoOp::Unlink: return "unlink";
        case IoOp::Close: return "close";
    }
    // Reached only by a value that none of the cases names. With no default in the switch, a
    // compiler can still warn when IoOp gains a member.
    return "?";
}

// Every field of the account that an operation may change.
inline ::testing::AssertionResult SameAccount(const Account& a, const Account& b) {
    if (a.Transactions != b.Transactions) return ::testing::AssertionFailure() << "Transactions differ";
    // The row counts are compared before the cells, because the loop below takes its bound from a
    // and reads b with the same indexes. Rows and columns count from 1.
    if (a.GrantIndex.Rows() != b.GrantIndex.Rows()) return ::testing::AssertionFailure() << "GrantIndex rows differ";
    for (int g = 1; g <= a.GrantIndex.Rows(); ++g)
        for (int c = 1; c <= 2; ++c)
            if (a.GrantIndex(g, c) != b.GrantIndex(g, c))
                return ::testing::AssertionFailure() << "GrantIndex(" << g << ", " << c << ") differs";
// Returns from the enclosing function at the first field that differs, with the field's name as
// the message. A new field that operations change needs its own line below, or a change in it goes
// unnoticed.
#define VESTORA_SAME(field) \
    if (!(a.field == b.field)) return ::testing::AssertionFailure() << #field " differs";
    VESTORA_SAME(SlotsAllocated)
    VESTORA_SAME(FreeTrans)
    VESTORA_SAME(FirstTrans)
    VESTORA_SAME(LastTrans)
    VESTORA_SAME(CurrentTrans)
    VESTORA_SAME(CurTaxTrans)
    VESTORA_SAME(CurBrokerTrans)
    VESTORA_SAME(CurrentGrant)
    VESTORA_SAME(TransCount)
    VESTORA_SAME(AccountChanged)
#undef VESTORA_SAME
    return ::testing::AssertionSuccess();
}

// What the main window has selected, field by field.
inline ::testing::AssertionResult SameSelection(const Selection& a, const Selection& b) {
// The name is used again with another message, which is allowed only because each function
// undefines its macro at the end.
#define VESTORA_SAME(field) \
    if (!(a.field == b.field)) return ::testing::AssertionFailure() << "the selection's " #field " differs";
    VESTORA_SAME(Date)
    VESTORA_SAME(Price)
    VESTORA_SAME(NoPrice)
    VESTORA_SAME(GrowthRate)
    VESTORA_SAME(BasePrice)
    VESTORA_SAME(BasePriceDate)
    VESTORA_SAME(Grant)
    VESTORA_SAME(HasGrants)
#undef VESTORA_SAME
    return ::testing::AssertionSuccess();
}

// The work file's in-memory chain and counters (not its name or handle).
inline ::testing::AssertionResult SameWorkState(const WorkFileState& a, const WorkFileState& b) {
    if (a.Records != b.Records) return ::testing::AssertionFailure() << "the in-memory chain differs";
// This form prints both values too, so it suits only fields that can be streamed. Records is
// compared apart, without printing.
#define VESTORA_SAME(field) \
    if (!(a.field == b.field)) return ::testing::AssertionFailure() << #field " differs: " << a.field << " / " << b.field;
    VESTORA_SAME(FirstRecord)
    VESTORA_SAME(LastRecord)
    VESTORA_SAME(CurRecordNo)
    VESTORA_SAME(HighRecord)
    VESTORA_SAME(FreeRecordHead)
    VESTORA_SAME(PriceRecords)
#undef VESTORA_SAME
    return ::testing::AssertionSuccess();
}

class WorkFileFixture {
public:
    // The file layer and the folder are set before NewAccount, so that the account is already made
    // with them. If NewAccount fails, the test is marked as failed but its body still runs.
    WorkFileFixture() : faulty(disk), session(prompt) {
        session.SetFileSystem(faulty);
        session.work.WorkFileDir = dir.path().string();
        EXPECT_TRUE(NewAccount(session));
    }

    Account& account() { return session.account; }
    Selection& selection() { return session.selection; }
    WorkFileState& work() { return session.work; }
    const Transaction& T(std::int16_t slot) const {
        return session.account.Transactions[static_cast<std::size_t>(slot)];
    }

    // Fills in only what the kind needs and leaves the rest of the Transaction at its defaults. A
    // count of 0 means the default, 1000 for a grant and 10 for an exercise; the other kinds
    // ignore count.
    std::int16_t Add(std::int16_t kind, DateSerial date, std::int16_t grantNo = 0, std::int32_t count = 0) {
        Transaction t;
        t.Kind = kind;
        t.TransDate = date;
        t.GrantNo = grantNo;
        if (kind == TransKind::Grant) {
            t.GrantDate = date;
            // Worked from the grant's own date, so it falls later whatever date a test picks.
            t.FinalExerciseDate = date + 3650;
            t.Quantity = count ? count : 1000;
            t.Description = "Grant";
        } else if (kind == TransKind::Exercise) {
            t.NumExercised = count ? count : 10;
        } else if (kind == TransKind::Tax) {
            // 0.25 is exact in binary, so comparing it with == is not upset by rounding.
            t.FedWithheld = 0.25f;
        } else if (kind == TransKind::Broker) {
            t.BrokerName = "Broker";
        } else if (kind == TransKind::Split) {
            t.SplitBefore = 1;
            t.SplitAfter = 2;
        }
        return AddTransaction(session, t);
    }
    std::int16_t Tax(DateSerial date) { return Add(TransKind::Tax, date); }
    std::int16_t Grant(DateSerial date) { return Add(TransKind::Grant, date); }
    // g goes into GrantNo as given. Passing n = 0 does not store zero: Add turns it into 10.
    std::int16_t Exercise(std::int16_t g, DateSerial date, std::int32_t n = 10) {
        return Add(TransKind::Exercise, date, g, n);
    }
    // Prices go through their own operation, not through Add, and Consistent leaves them out when
    // it compares the chain with the date list.
    std::int32_t Price(DateSerial date, double price = 10) {
        return AddRecordedPrice(session, date, Currency::FromDouble(price));
    }

    // The work file's chain, as stored.
    std::vector<StoredTransaction> Chain() {
        std::vector<StoredTransaction> chain;
        // Read again at each call, so a result kept from before an operation can be compared with
        // a later one. A failed read marks the test as failed and returns whatever chain then
        // holds.
        EXPECT_TRUE(ReadStoredChain(session, chain));
        return chain;
    }

    // The record numbers of the chain, first to last.
    std::vector<std::int32_t> ChainRecords() {
        std::vector<std::int32_t> records;
        for (const StoredTransaction& s : Chain()) records.push_back(s.RecordNo);
        return records;
    }

    // Price records are included. ExpectAddRefused takes an empty result as proof that nothing was
    // stored.
    std::vector<std::int16_t> ChainKinds() {
        std::vector<std::int16_t> kinds;
        for (const StoredTransaction& s : Chain()) kinds.push_back(s.Kind);
        return kinds;
    }

    // The in-memory date list, first to last.
    std::vector<std::int16_t> DateList() const {
        std::vector<std::int16_t> order;
        const Account& a = session.account;
        // The size bound ends the walk when the links form a loop. With 5 entries in Transactions
        // and links 1, 2, 1, the result is 1, 2, 1, 2, 1, which a comparison then rejects instead
        // of hanging.
        for (std::int16_t s = a.FirstTrans; s != 0 && order.size() < a.Transactions.size(); s = T(s).NextByDate)
            order.push_back(s);
        return order;
    }

    // The bytes of the work file's records 1 to HighRecord.
    Bytes RecordBytes() {
        // Read straight from the disk, not through the session's file layer, so a fault set up
        // there cannot disturb the comparison.
        Bytes bytes = ReadFileBytes(session.work.WorkFileName);
        const std::size_t size = static_cast<std::size_t>(session.work.HighRecord) * kRecordSize;
        // Bytes past HighRecord belong to no record in use and are cut off, so they cannot make
        // two states look different. A shorter file is returned as it is.
        if (bytes.size() > size) bytes.resize(size);
        return bytes;
    }

    // The work file says what memory says: the chain holds, in order, the
    // date list's records (prices aside) with the same fields.
    ::testing::AssertionResult Consistent() {
        // Checked first, since it ties the file's records to the index; the loop below then ties
        // the same chain to the account.
        if (!WorkFileMatchesIndex(session)) return ::testing::AssertionFailure() << "work file and index differ";
        std::vector<std::int16_t> fromChain;
        for (const StoredTransaction& s : Chain()) {
            if (s.Kind == TransKind::Price) continue;
            fromChain.push_back(s.Slot);
            const Transaction& t = T(s.Slot);
            // The casts compare just the part that both types share. The record number is checked
            // separately below.
            if (!(static_cast<const TransactionFields&>(t) == static_cast<const TransactionFields&>(s)))
                return ::testing::AssertionFailure() << "record " << s.RecordNo << " differs from slot " << s.Slot;
            if (t.RecordNo != s.RecordNo)
                return ::testing::AssertionFailure() << "slot " << s.Slot << " names record " << t.RecordNo;
        }
        // Catches what the loop cannot: a missing, extra or misplaced entry. Chain slots 2, 1
        // against a date list of 1, 2 fail here even though each record matched its slot.
        if (fromChain != DateList()) return ::testing::AssertionFailure() << "the chain and the date list differ";
        return ::testing::AssertionSuccess();
    }

    // The order of these members matters. They are built from the top, so disk exists before
    // faulty and prompt before session, which are constructed from them. They are destroyed from
    // the bottom, so session goes while its file layer, prompt and folder still exist.
    TempDir dir;
    ScriptedPrompt prompt;
    PosixFileSystem disk;
    FaultyFileSystem faulty;
    Session session;
};

}  // namespace vestora::testing
