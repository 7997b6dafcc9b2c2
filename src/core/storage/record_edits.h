// The record edits the windows call: a new account, and adding, changing and
// deleting transactions, grants and recorded prices. Each is one change of
// the work file (a ChainEdit), made before the in-memory account changes, so
// that a failure leaves both as they were. A refusal or a failure is the
// FileFailure returned: a caller's fault carries message 41 and the reason, a
// full account is FileStep::Full.
#pragma once

#include "model/account.h"
#include "model/values.h"
#include "storage/file_failure.h"

#include <cstdint>

namespace vestora {

// The state of a new account: a new work file, the account and the record
// counters reset, no grant selected, element 0 a new header, written at record 1. A failure when
// the work file could not be made or written (no work file is left then).
FileResult NewAccount(FileContext& c);

// Adds a transaction of kind 1, 2, 3, 5 or 6 filled in t (its Slot, RecordNo
// and links are ignored): a slot, a work-file record written and chained in
// date order, the slot linked into the in-memory lists. A grant (kind 6) takes
// the next grant number itself (t's GrantNo is ignored) and the header, with
// the new grant count, is written at record 1; CurrentGrant becomes the new
// grant and the selection's HasGrants is set. CurrentTrans and CurRecordNo become the new
// record, AccountChanged is set and a grant or an exercise raises TransCount.
// added receives the slot, or 0 when nothing was added: the account is full
// (FileStep::Full), the kind is not one of those, an exercise names no
// grant, the record holds what the reader would refuse (CheckRecordFields: a
// number that is not finite, a date that is not a whole day of the years 100
// to 9999; message 41 with the reason for these, which are the caller's
// faults), or the work file failed; the account and the work file are then as
// they were.
FileResult AddTransaction(FileContext& c, const Transaction& t, std::int16_t& added);

// Changes the transaction at slot to the fields of t (its Kind, Slot,
// RecordNo and GrantNo are kept) and moves it to its place when its date
// changed. A failure, with the account as it was, when the work file failed, the
// slot holds no transaction or the changed record holds what the reader would
// refuse (CheckRecordFields, message 41 with the reason).
FileResult ModifyTransaction(FileContext& c, std::int16_t slot, const TransactionFields& t);

// Deletes the transaction at slot: its record leaves the chain and goes to the
// free list (CurRecordNo moving as FreeStoredRecord moves it), the slot leaves
// the lists and is freed, AccountChanged is set and a grant or an exercise
// lowers TransCount. Giving up a grant's number and renumbering the later
// grants stays with the caller. Unlinking and blanking are one change of the
// work file: when any of its writes fails, those already made are undone, and
// the failure is returned with the account and the work file as they were.
FileResult DeleteTransaction(FileContext& c, std::int16_t slot);

// Deletes the grant at slot, which must have no transactions left (its
// NextInGrant 0; else a FileStep::Check failure with nothing to tell, and
// nothing changes): its record leaves the chain
// and is freed, its number is given up, and every record of a later grant (the
// grant and its exercises) takes the number one lower, so that the records
// keep naming their grant; the header is written with the new grant count;
// with the last grant gone the selection names no grant and HasGrants is
// cleared.
// All of it is one change of the work file, undone whole when a write fails;
// the failure is then returned with the account and the work file as they
// were.
FileResult DeleteGrant(FileContext& c, std::int16_t slot);

// Records a market price (kind 4), which lives only in the work file. added
// receives its record number, or 0 when nothing was added (the account
// already holds 32,767 prices, FileStep::Full, the date is not a whole day of the
// years 100 to 9999 as CheckRecordFields requires, message 41 with the
// reason, or the work file failed). Adding or
// deleting a price raises or lowers TransCount; all three set AccountChanged
// and leave everything as it was when the work file fails.
FileResult AddRecordedPrice(FileContext& c, DateSerial date, Currency price, std::int32_t& added);
// Changes the date and price of recorded price r.
FileResult ModifyRecordedPrice(FileContext& c, std::int32_t r, DateSerial date, Currency price);
// Deletes recorded price r.
FileResult DeleteRecordedPrice(FileContext& c, std::int32_t r);

}  // namespace vestora
