// Small accounts for the calculation tests, built through the model's own
// operations as the transaction windows build them: AllocTrans, fill,
// InsertTrans before FindTransAtOrAfter(date), and AddGrantNumber for grants.
#pragma once

#include "model/account.h"
#include "model/selection.h"
#include "model/values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vestora::testing {

// mm/dd/yyyy as a date serial.
inline DateSerial Date(int month, int day, int year) {
    // Callers give month, day, year, while DateSerialFromYMD takes the year first: Date(3, 15,
    // 2001) calls DateSerialFromYMD(2001, 3, 15).
    return DateSerialFromYMD(year, month, day);
}

inline Currency Money(double value) { return Currency::FromDouble(value); }

// The kind of CalcError call throws; a test failure when it throws none.
CalcError::Kind FailureOf(auto&& call) {
    // Only CalcError is caught; an exception of another type passes through to the test.
    try {
        call();
    } catch (const CalcError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no CalcError";
    // Reached only after the failure is recorded, so a test that expects Other still fails when
    // nothing was thrown.
    return CalcError::Kind::Other;
}

// The percentages here are fractions (0.25f is a quarter) and are stored unscaled, unlike
// TaxRates. Both dates default to 0, so a test sets at least GrantDate, which also becomes the
// record's TransDate.
struct GrantTerms {
    std::string Description = "Grant";
    DateSerial GrantDate = 0;
    DateSerial FinalExerciseDate = 0;
    std::int32_t Quantity = 1000;
    double OptionPrice = 10;
    float InitialPercent = 0.25f;
    float InitialWait = 12;
    float VestingRate = 0.25f;
    float VestingPeriod = 12;
};

// Rates in percent, as typed.
struct TaxRates {
    float FedWithheld = 0, StateWithheld = 0, CityWithheld = 0, OtherWithheld = 0;
    float FedEstimated = 0, StateEstimated = 0, CityEstimated = 0, OtherEstimated = 0;
};

// A grant record of the terms, dated on its grant date.
inline Transaction GrantFields(const GrantTerms& terms, std::int16_t grantNo = 0) {
    Transaction f;
    f.Kind = TransKind::Grant;
    f.GrantNo = grantNo;
    f.Description = terms.Description;
    f.Quantity = terms.Quantity;
    f.OptionPrice = Money(terms.OptionPrice);
    f.GrantDate = terms.GrantDate;
    f.TransDate = terms.GrantDate;
    f.FinalExerciseDate = terms.FinalExerciseDate;
    f.InitialPercent = terms.InitialPercent;
    f.InitialWait = terms.InitialWait;
    f.VestingRate = terms.VestingRate;
    f.VestingPeriod = terms.VestingPeriod;
    return f;
}

// Records of the other kinds, as their windows store them.
inline TransactionFields ExerciseFields(std::int16_t grantNo, DateSerial date, std::int32_t exercised,
                                        std::int32_t kept = 0, double salePrice = 0, double fmv = 0) {
    TransactionFields f;
    f.Kind = TransKind::Exercise;
    f.GrantNo = grantNo;
    f.TransDate = date;
    f.NumExercised = exercised;
    f.NumKept = kept;
    f.MarketPrice = Money(salePrice);
    f.FairMarketValue = Money(fmv);
    return f;
}

inline TransactionFields SplitFields(DateSerial date, float before, float after) {
    TransactionFields f;
    f.Kind = TransKind::Split;
    f.TransDate = date;
    f.SplitBefore = before;
    f.SplitAfter = after;
    return f;
}

inline TransactionFields TaxFields(DateSerial date, const TaxRates& r) {
    TransactionFields f;
    f.Kind = TransKind::Tax;
    f.TransDate = date;
    f.FedWithheld = r.FedWithheld / 100;
    f.StateWithheld = r.StateWithheld / 100;
    f.CityWithheld = r.CityWithheld / 100;
    f.OtherWithheld = r.OtherWithheld / 100;
    f.FedEstimated = r.FedEstimated / 100;
    f.StateEstimated = r.StateEstimated / 100;
    f.CityEstimated = r.CityEstimated / 100;
    f.OtherEstimated = r.OtherEstimated / 100;
    return f;
}

inline TransactionFields BrokerFields(DateSerial date, double flat, float perShare,
                                      const std::string& name = "Broker") {
    TransactionFields f;
    f.Kind = TransKind::Broker;
    f.TransDate = date;
    f.BrokerName = name;
    f.BrokerFlat = Money(flat);
    f.BrokerPerShare = perShare;
    return f;
}

class AccountBuilder {
public:
    Account account;
    // What the figures are asked at: the date, the price, the growth, the grant.
    Selection selection;

    // Inserts a filled record; returns its slot.
    std::int16_t Add(const TransactionFields& fields) {
        const std::int16_t slot = AllocTrans(account);
        // A non-fatal check, because the fatal ASSERT form cannot be used in a function that
        // returns a value.
        EXPECT_GT(slot, 0);
        Transaction& t = account.Transactions[static_cast<std::size_t>(slot)];
        // The cast assigns only the TransactionFields part. Slot and RecordNo are written after
        // it, so whatever the caller passed cannot replace them.
        static_cast<TransactionFields&>(t) = fields;
        t.Slot = slot;
        // The record number is derived from the slot and differs from it by one: slot 1 gets
        // record number 2.
        t.RecordNo = slot + 1;
        // The place in the order comes from TransDate, so the record must be filled first. The
        // search is an argument, so it finishes before InsertTrans starts.
        InsertTrans(account, slot, FindTransAtOrAfter(account, t.TransDate));
        return slot;
    }

    // Returns the new grant's number.
    std::int16_t Grant(const GrantTerms& terms) {
        // The number is taken first because the record has to carry it. It is what Exercise
        // expects as grantNo; the slot from Add is dropped.
        const std::int16_t g = AddGrantNumber(account);
        EXPECT_GT(g, 0);
        Add(GrantFields(terms, g));
        return g;
    }

    std::int16_t Exercise(std::int16_t grantNo, DateSerial date, std::int32_t exercised,
                          std::int32_t kept = 0, double salePrice = 0, double fmv = 0) {
        return Add(ExerciseFields(grantNo, date, exercised, kept, salePrice, fmv));
    }

    std::int16_t Split(DateSerial date, float before, float after) { return Add(SplitFields(date, before, after)); }

    std::int16_t Tax(DateSerial date, const TaxRates& r) { return Add(TaxFields(date, r)); }

    std::int16_t Broker(DateSerial date, double flat, float perShare,
                        const std::string& name = "Broker") {
        return Add(BrokerFields(date, flat, perShare, name));
    }
};

}  // namespace vestora::testing
