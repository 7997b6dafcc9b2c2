// Accounts at the limits of the file format, for the benchmark and the tests:
// the large account holds 32,767 in-memory records (every slot the 16-bit
// links allow) plus 30,000 recorded prices over 40 years, the medium account a
// tenth of that. Both come from a fixed seed, so every run sees the same
// records on every platform: the generator draws from its own small random
// source, not from the standard distributions, whose results depend on the
// library.
//
// An account is first planned as a list of records in the order they are
// added. The plan then becomes an account either through the core's own
// operations (NewAccount, AddTransaction, AddRecordedPrice: what a person
// typing it in would cause), or directly as the bytes of its saved file
// (EncodeRecord), which gives the same file without the work file's steps.
#pragma once

#include "model/account.h"
#include "model/values.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vestora {
class Session;
}

namespace vestora::large_account {

// How many records of each kind, over how many years, from which seed.
struct AccountShape {
    std::string name;
    int grants = 0;
    int exercises = 0;
    int taxRecords = 0;
    int brokerRecords = 0;
    int splits = 0;
    int recordedPrices = 0;
    int firstYear = 1986;
    int years = 40;
    std::uint64_t seed = 0;

    int InMemoryRecords() const {
        return grants + exercises + taxRecords + brokerRecords + splits;
    }
};

// 200 grants, 30,000 exercises, 2,000 tax records with estimated rates, 500
// broker records and 67 splits (32,767 records), and 30,000 recorded prices.
AccountShape LargeShape();
// A tenth of the large account: 20 grants, 3,000 exercises, 200 tax records,
// 50 broker records and 7 splits (3,277 records), and 3,000 recorded prices.
AccountShape MediumShape();

// The day the benchmark opens an account on (its "today"): late in the
// account's span, when most exercises lie behind and many grants are live.
DateSerial BenchmarkToday(const AccountShape& shape);

// The records of an account in the order they are added (recorded prices are
// kind 4), with the growth rate saved with it.
struct AccountPlan {
    AccountShape shape;
    float GrowthRate = 0;
    std::vector<TransactionFields> records;

    int CountOf(std::int16_t kind) const;
};

// Plans the account: grants with varied vesting schedules and final dates;
// splits, forward and reverse, that keep share counts well within 32 bits;
// tax records with withheld and estimated rates; broker records; recorded
// prices following a random walk of the stock; and exercises, some of them
// several on one day, that never take more than is exercisable at their date
// (with a margin of a few shares for the rounding of split-adjusted counts).
//
// The grants are added first, in date order, so that grant numbers follow the
// grant dates; every other record follows latest first. Adding in that order
// lets each insertion stop near the head of the date list, so building the
// large account through the core takes a moment instead of minutes.
AccountPlan PlanAccount(const AccountShape& shape);

// Builds the planned account in session as the windows would: NewAccount,
// then AddTransaction or AddRecordedPrice for every record in order, then the
// growth rate. False when a step failed (it has shown why). The work file is
// made in session.work.WorkFileDir.
bool BuildThroughCore(Session& session, const AccountPlan& plan);

// The bytes of the account file that saving the planned account gives:
// WriteAccount after BuildThroughCore writes exactly these. Records sharing a
// date stand by kind and, within a kind, the later added first, as the date
// list orders them.
std::vector<unsigned char> AccountImage(const AccountPlan& plan);

// Writes bytes to path, replacing what was there. False, with a line on
// standard error, when that fails.
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace vestora::large_account
