// The in-memory account: the one transaction record type, the slot array
// threaded into a date list, per-grant lists and a free list, the grant table,
// and the account-wide state that every window and calculation reads.
//
// Slots, links and grant numbers are 16-bit: an account holds at most 32,767
// slots and 32,767 grants. Every walk along a list takes at most as many steps
// as there are slots, so a damaged link can end a walk early but never hang it.
#pragma once

#include "model/values.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestora {

// ---- Kinds ------------------------------------------------------------------

// Transaction kinds; the codes also order records that share a date.
namespace TransKind {
inline constexpr std::int16_t Free = 0;  // a free slot or the header
inline constexpr std::int16_t Tax = 1;
inline constexpr std::int16_t Broker = 2;
inline constexpr std::int16_t Split = 3;
inline constexpr std::int16_t Price = 4;  // work file only, never in Transactions
inline constexpr std::int16_t Exercise = 5;
inline constexpr std::int16_t Grant = 6;
inline constexpr std::int16_t Any = 16;  // browsing: any kind; never stored
}  // namespace TransKind

inline constexpr std::int16_t kMaxSlots = 32767;
inline constexpr std::int16_t kMaxGrants = 32767;

// What to show when AllocTrans or AddGrantNumber refuses because the account
// is full (warning box, style 48). Nothing has changed at that point, so the
// window stays open with its entries.
inline constexpr const char* kAccountFullText =
    "This account cannot hold any more transactions.\r"
    "Delete transactions you no longer need, then try again.";

// ---- Fixed texts ----------------------------------------------------------------

// A 30-character field, blank-padded. The bytes are kept exactly as stored:
// the header's description holds a NUL and password bytes. Stored text is
// Windows-1252, one byte per character; what is shown and typed is UTF-8, and
// Shown and FromShown are where the two meet (model/text_encoding.h).
class FixedText {
public:
    static constexpr std::size_t kLength = 30;

    FixedText() { bytes_.fill(' '); }
    // Stored bytes, padded with blanks; a longer text is cut at 30 bytes.
    // Implicit, so that t.Description = "..." reads naturally (ASCII reads
    // the same in both encodings).
    FixedText(std::string_view text);
    FixedText(const std::string& text) : FixedText(std::string_view(text)) {}
    FixedText(const char* text) : FixedText(std::string_view(text)) {}

    // The stored form of a typed UTF-8 text, cut at 30 characters (not
    // bytes); nullopt when the text is not valid UTF-8 or holds a character
    // that Windows-1252 cannot store.
    static std::optional<FixedText> FromShown(std::string_view utf8);

    // Thirty NUL bytes (the header's unused text fields).
    static FixedText Zeros();

    // The text as shown, in UTF-8: trailing blanks (and NULs) removed.
    std::string Shown() const;
    // The first n stored characters, shown in UTF-8, trailing blanks removed.
    std::string ShownPrefix(std::size_t n) const;
    std::string_view Raw() const { return {bytes_.data(), kLength}; }
    std::array<char, kLength>& bytes() { return bytes_; }
    const std::array<char, kLength>& bytes() const { return bytes_; }

    friend bool operator==(const FixedText&, const FixedText&) = default;

private:
    std::array<char, kLength> bytes_;
};

// ---- Records ---------------------------------------------------------------------

// The fields shared by the in-memory and the stored record, Kind to SplitAfter,
// in stored order. Copying this part is how a record moves between memory and
// the work file: static_cast<TransactionFields&>(t) = stored;
struct TransactionFields {
    std::int16_t Kind = 0;
    std::int32_t RecordNo = 0;
    std::int16_t Slot = 0;
    FixedText Description;
    std::int16_t GrantNo = 0;  // in element 0: the number of grants
    std::int32_t Quantity = 0;
    Currency OptionPrice;
    DateSerial GrantDate = 0;
    DateSerial FinalExerciseDate = 0;
    float InitialPercent = 0;
    float InitialWait = 0;
    float VestingRate = 0;
    float VestingPeriod = 0;
    std::int32_t Reserved84 = 0;
    DateSerial TransDate = 0;
    Currency MarketPrice;
    Currency FairMarketValue;
    std::int32_t NumExercised = 0;
    std::int32_t NumKept = 0;
    float FedWithheld = 0;
    float StateWithheld = 0;
    float ReservedRate = 0;
    float CityWithheld = 0;
    float OtherWithheld = 0;
    float FedEstimated = 0;
    float StateEstimated = 0;
    Currency ReservedAmount;
    float CityEstimated = 0;
    float OtherEstimated = 0;
    FixedText BrokerName;
    Currency BrokerFlat;
    float BrokerPerShare = 0;
    float SplitBefore = 0;
    float SplitAfter = 0;

    friend bool operator==(const TransactionFields&, const TransactionFields&) = default;
};

// The in-memory record, linked by slot. All fields of a new or released record
// are 0 or blank.
struct Transaction : TransactionFields {
    std::int16_t NextInGrant = 0;
    std::int16_t PrevInGrant = 0;
    std::int16_t NextByDate = 0;  // in a free slot: the next free slot
    std::int16_t PrevByDate = 0;

    friend bool operator==(const Transaction&, const Transaction&) = default;
};

// The record as stored in the account file and the work file (222 bytes; see
// record_codec.h), linked by record number.
struct StoredTransaction : TransactionFields {
    std::int32_t NextRecord = 0;
    std::int32_t PrevRecord = 0;

    friend bool operator==(const StoredTransaction&, const StoredTransaction&) = default;
};

// The stored form of an in-memory record, with both record links 0.
StoredTransaction ToStored(const Transaction& t);
// Copies Kind to SplitAfter of a stored record into t; t's links stay.
void LoadStoredFields(Transaction& t, const StoredTransaction& stored);

// ---- The rates in force -------------------------------------------------------------

struct RatesRecord {
    float FedWithheld = 0;
    float StateWithheld = 0;
    float ReservedRate = 0;
    float CityWithheld = 0;
    float OtherWithheld = 0;
    float TotalWithheld = 0;  // not counting ReservedRate
    float FedEstimated = 0;
    float StateEstimated = 0;
    Currency ReservedAmount;
    float CityEstimated = 0;
    float OtherEstimated = 0;
    float TotalEstimated = 0;
    FixedText BrokerName;
    Currency BrokerFlat;
    float BrokerPerShare = 0;
    DateSerial RatesDate = 0;

    friend bool operator==(const RatesRecord&, const RatesRecord&) = default;
};

// ---- The grant table ------------------------------------------------------------------

// Rows 1 to Rows(), columns 1 and 2: (g, 1) is the slot of grant g's grant
// record, (g, 2) the slot of the last record of grant g in date order. Rows
// beyond the grant count are spare rows waiting for the next grant.
class GrantIndexTable {
public:
    int Rows() const { return static_cast<int>(rows_.size()); }
    bool HasRow(int g) const { return g >= 1 && g <= Rows(); }

    // Throws std::out_of_range for a row or column outside the table.
    std::int16_t& operator()(int g, int column);
    std::int16_t operator()(int g, int column) const;

    // Empties the table (no rows, no spare rows).
    void Clear() { rows_.clear(); }
    // rows rows, every entry 0 (the loader sizes the table this way).
    void Reset(int rows);
    // Adds one row of zeros at the end.
    void AddRow() { rows_.push_back({0, 0}); }
    // Moves the rows below g up by one; the freed last row is zeroed and stays.
    void RemoveRowKeepingSpare(int g);

private:
    std::vector<std::array<std::int16_t, 2>> rows_;
};

// ---- The slot array ---------------------------------------------------------------------

// The account's records by slot, element 0 the header: a vector whose every
// access for writing (through a non-const account) is counted, so that the
// figures' index checks the splits it holds again before it is used. Reading
// through a const account counts nothing. What the index is keyed by, the
// account's Revision, is raised by the operations below.
class TransactionSlots {
public:
    using value_type = Transaction;
    using size_type = std::size_t;
    using iterator = Transaction*;
    using const_iterator = const Transaction*;

    TransactionSlots() = default;
    // Implicit, so that Transactions = std::vector<Transaction>(1) reads naturally.
    TransactionSlots(std::vector<Transaction> records) : records_(std::move(records)) {}

    std::size_t size() const { return records_.size(); }
    const Transaction& operator[](std::size_t slot) const { return records_[slot]; }
    Transaction& operator[](std::size_t slot) {
        ++writes_;
        return records_[slot];
    }
    const Transaction& at(std::size_t slot) const { return records_.at(slot); }
    Transaction& at(std::size_t slot) {
        ++writes_;
        return records_.at(slot);
    }
    const Transaction* data() const { return records_.data(); }
    Transaction* data() {
        ++writes_;
        return records_.data();
    }
    const Transaction* begin() const { return records_.data(); }
    const Transaction* end() const { return records_.data() + records_.size(); }
    Transaction* begin() { return data(); }
    Transaction* end() { return records_.data() + records_.size(); }
    void resize(std::size_t n) {
        ++writes_;
        records_.resize(n);
    }

    // How many times the records were reached for writing.
    std::uint64_t Writes() const { return writes_; }

    friend bool operator==(const TransactionSlots& a, const TransactionSlots& b) {
        return a.records_ == b.records_;
    }

private:
    std::vector<Transaction> records_;
    std::uint64_t writes_ = 0;
};

// ---- The figures' index ----------------------------------------------------------------

struct Account;
namespace calc {
class DateListIndex;
}

// Holds the calculations' index of an account's date list (calc/date_list_index.h),
// built on first use and keyed by the account's Revision: every operation
// below that changes the date list, a grant list, the slot array, the grant
// table or a record's fields raises it, and the index is built again on the
// next use; so it is when a list head or the slot count no longer match it.
// After records were reached for writing (a split's numbers changed in place)
// the splits are checked again before the index is used, and the figures
// over grants check them always, so that a write through a reference taken
// earlier is seen too. A record whose date or kind changes is re-linked
// (UnlinkTrans and InsertTrans, or MoveTrans), as the windows do. A copy
// never shares the index: a copied, moved or assigned account starts without
// one and builds its own. The index object stays while the account lives and
// is rebuilt in place, so a reference to it never dangles.
class FiguresIndexCache {
public:
    FiguresIndexCache();
    ~FiguresIndexCache();
    FiguresIndexCache(const FiguresIndexCache&) noexcept;
    FiguresIndexCache(FiguresIndexCache&&) noexcept;
    FiguresIndexCache& operator=(const FiguresIndexCache&) noexcept {
        MarkStale();
        return *this;
    }
    FiguresIndexCache& operator=(FiguresIndexCache&&) noexcept {
        MarkStale();
        return *this;
    }

    void MarkStale() noexcept { stale_ = true; }
    // The index as last built (its stamp tells which revision), or null when
    // it was never built for this account.
    const calc::DateListIndex* Current() const { return stale_ ? nullptr : index_.get(); }
    calc::DateListIndex* Current() { return stale_ ? nullptr : index_.get(); }
    // Builds the index of account anew, in place, and holds it as current.
    const calc::DateListIndex& Rebuild(const Account& account);

private:
    std::unique_ptr<calc::DateListIndex> index_;
    bool stale_ = true;
};

// ---- The account ------------------------------------------------------------------------

// The open account's records and the state that goes with them. What the
// main window has selected (date, price, growth rate, grant) is not the
// account's: it is the session's Selection. Element 0 of Transactions is the
// account header and always exists.
struct Account {
    TransactionSlots Transactions = std::vector<Transaction>(1);
    GrantIndexTable GrantIndex;

    std::int16_t SlotsAllocated = 0;  // highest slot in use or free
    std::int16_t FreeTrans = 0;       // head of the free list
    std::int16_t FirstTrans = 0;      // head of the date list
    std::int16_t LastTrans = 0;       // tail of the date list

    std::int16_t CurrentTrans = 0;
    std::int16_t CurTaxTrans = 0;
    std::int16_t CurBrokerTrans = 0;
    RatesRecord CurrentRates;
    bool HasEstimates = false;

    std::int16_t CurrentGrant = 0;
    // Grant, exercise and recorded-price records. Recorded prices need no
    // slot, so this count is kept wider than the slots.
    std::int32_t TransCount = 0;
    bool AccountChanged = false;

    Transaction& Header() { return Transactions[0]; }
    const Transaction& Header() const { return Transactions[0]; }
    std::int16_t GrantCount() const { return Transactions[0].GrantNo; }
    int SpareGrantRows() const;

    // True for 1..SlotsAllocated (a slot in use or free).
    bool IsSlot(int slot) const;

    // Raised by every operation below; the figures' index is keyed by it.
    // Whoever changes a list, a head or a record's fields behind the
    // operations' back raises it too.
    std::uint64_t Revision = 0;

    // The calculations' index of the date list, owned by this account alone
    // (see FiguresIndexCache). Mutable: the figures of a const account build it.
    mutable FiguresIndexCache FiguresIndex;
};

// Every walk of a list stops after this many steps, enough to visit every
// slot once, so that a damaged link cannot hang it.
inline int WalkLimit(const Account& account) { return static_cast<int>(account.Transactions.size()); }


// ---- Operations -------------------------------------------------------------------------

// Takes the head of the free list, or grows Transactions by one slot. Returns
// the slot, or 0 when the account already uses 32,767 slots and none is free;
// nothing changes then (show kAccountFullText). Growing may move the elements:
// take references into Transactions only after this call.
std::int16_t AllocTrans(Account& account);

// For a record already unlinked by UnlinkTrans: FirstTrans and LastTrans move
// off it; when it is CurrentTrans, CurrentTrans becomes its successor in date
// order, or its predecessor when it had none. Clears every field but Slot and
// NextInGrant and puts the slot at the head of the free list. Slot 0 and
// numbers that are not slots are ignored.
void ReleaseTrans(Account& account, std::int16_t slot);

// Links a filled record into the date list in front of before (from
// FindTransAtOrAfter on its TransDate; 0 appends, -1 means the list is empty),
// after the records of lower kind on that date and in front of the records of
// its own or a higher kind. A grant becomes the head and tail of its grant list;
// an exercise joins its grant's list in date order, and an exercise dated on
// (or before) its grant's date joins directly behind the grant record, so that
// it counts as exercised. A before that is not a record in use is looked up
// again from the record's date.
void InsertTrans(Account& account, std::int16_t slot, std::int16_t before);

// Takes a record out of the date list and out of its grant list, keeping
// FirstTrans, LastTrans and GrantIndex(g, 2) right. The record's own links are
// left as they were (ReleaseTrans reads them).
void UnlinkTrans(Account& account, std::int16_t slot);

// Rewrites work-file record recNo from Transactions(slot) and moves it to its
// place in the work file's chain; false when that failed (the disk error has
// been handled and shown by then).
using RewriteRecordFn = std::function<bool(std::int32_t recNo, std::int16_t slot)>;

// Sets the record's TransDate to newDate and moves it to its place in the date
// list (and, for an exercise, in its grant list), then rewrites its stored
// record through rewrite (skipped when rewrite is empty). A grant keeps its
// grant list and its row of GrantIndex. Returns false for a slot not in use or
// when the rewrite failed; the in-memory move has been made by then.
bool MoveTrans(Account& account, std::int16_t slot, DateSerial newDate,
               const RewriteRecordFn& rewrite);

// The first record on the date list dated on or after date; 0 when every
// record is earlier; -1 when the list is empty.
std::int16_t FindTransAtOrAfter(const Account& account, DateSerial date);

// Raises the grant count and makes sure GrantIndex has a row for the new grant
// (a fresh one-row table for the first grant, else a spare row, else one more
// row). Returns the new grant's number, or 0 when the account already has
// 32,767 grants; nothing changes then (show kAccountFullText).
std::int16_t AddGrantNumber(Account& account);

// Gives up grant number g (1 to the grant count; anything else is ignored):
// later grants' rows move down one row and the freed row stays as a spare;
// the last grant's removal empties the table. Adjusts CurrentGrant. Renumbering GrantNo in the records of later
// grants is the caller's duty.
void RemoveGrantNumber(Account& account, std::int16_t g);

// Copies Kind to SplitAfter into the record at slot, its links kept (a
// record whose date or kind changes is then moved with MoveTrans or
// re-linked). Slot 0 and numbers that are not slots are ignored.
void SetTransFields(Account& account, std::int16_t slot, const TransactionFields& fields);

// CurrentGrant 0, GrantIndex empty, no spare rows.
void ResetGrants(Account& account);
// Transactions reduced to a cleared element 0; SlotsAllocated, FreeTrans,
// FirstTrans, LastTrans, CurrentTrans, CurTaxTrans and CurBrokerTrans 0.
void ResetTransactions(Account& account);

// Kind 1 copies the tax record at CurTaxTrans into CurrentRates and recomputes
// both totals; kind 2 copies the broker record at CurBrokerTrans; both set
// RatesDate to ratesDate. Any other kind does nothing. With no record in
// force (slot 0, or a slot that does not hold a record of that kind) the copied
// rates and amounts are 0 and the broker name blank. A total too large for a
// float throws an overflow CalcError and leaves CurrentRates unchanged.
void LoadCurrentRates(Account& account, int kind, DateSerial ratesDate);
// The same load from the record at slot into rates, reading the account only.
void LoadRatesFrom(const Account& account, int kind, std::int16_t slot, RatesRecord& rates,
                   DateSerial ratesDate);

// Copies the four withheld and the four estimated rates of a tax record into
// rates and sets both totals; the reserved rate and amount are left alone.
// A total beyond the float range throws an overflow error, rates unchanged.
void CopyTaxRates(RatesRecord& rates, const TransactionFields& tax);
// Copies the broker name, the flat commission and the commission per share.
void CopyBrokerRates(RatesRecord& rates, const TransactionFields& broker);

// ---- Loading -------------------------------------------------------------------------

// For the loader, which reads the stored records in date order: appends a
// filled slot at the end of the date list and, for a grant or an exercise,
// to its grant's list, the grant record heading the list even when an exercise
// bearing the grant's own date was read before it. Returns false, changing
// nothing, for a record the account cannot hold: a kind other than 1, 2, 3, 5
// or 6, a grant or exercise whose GrantNo has no row in GrantIndex, another
// kind with a GrantNo, or a second grant record for one grant number.
bool AppendLoadedTrans(Account& account, std::int16_t slot);

// After loading: every grant 1 to the grant count has a row whose list starts
// at a grant record of that number.
bool GrantListsComplete(const Account& account);

}  // namespace vestora
