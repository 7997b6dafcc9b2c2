// The small accounts the dialogs' window tests start from, built through the
// core's own operations; shared by each dialog's test and the closing test.
#pragma once

#include "model/account.h"
#include "session.h"
#include "support/account_builder.h"

#include <utility>

namespace vestora::testing {

// Makes a built account and its selection the session's.
inline void Install(Session& session, AccountBuilder built) {
    session.account = std::move(built.account);
    session.selection = built.selection;
}

// The price 100.00 known on 01/01/1994; the selected date a year later.
inline AccountBuilder SetGrowthAccount(float growth) {
    AccountBuilder b;
    b.Grant({.Description = "First", .GrantDate = Date(1, 1, 1993),
             .FinalExerciseDate = Date(1, 1, 2003), .Quantity = 100, .OptionPrice = 10,
             .InitialPercent = 1, .InitialWait = 0});
    Selection& s = b.selection;
    s.Grant = -1;
    s.Date = Date(1, 1, 1995);
    s.BasePrice = s.Price = Money(100);
    s.BasePriceDate = Date(1, 1, 1994);
    s.GrowthRate = growth;
    return b;
}

// One grant vested at once, a tax record from 01/01/1995, the price 100.00
// known on 01/01/1994 growing 10 % a year; the selected date 03/07/1994.
inline AccountBuilder SelectDateAccount() {
    AccountBuilder b;
    b.Grant({.Description = "First", .GrantDate = Date(1, 1, 1993),
             .FinalExerciseDate = Date(1, 1, 2003), .Quantity = 100, .OptionPrice = 10,
             .InitialPercent = 1, .InitialWait = 0});
    b.Tax(Date(1, 1, 1995), TaxRates{.FedWithheld = 20});
    Selection& s = b.selection;
    s.Grant = -1;
    s.Date = Date(3, 7, 1994);
    s.BasePrice = s.Price = Money(100);
    s.BasePriceDate = Date(1, 1, 1994);
    s.GrowthRate = 0.1f;
    return b;
}

// Three grants; the descriptions are stored in Windows-1252, one with "&"
// and one with an e acute (byte 0xE9). Grant 1 is the selected grant.
inline AccountBuilder ThreeGrants() {
    AccountBuilder b;
    const char* names[] = {"First", "R&D options", "Caf\xE9 grant"};
    for (int i = 0; i < 3; ++i)
        b.Grant({.Description = names[i], .GrantDate = Date(1, 1, 1993 + i),
                 .FinalExerciseDate = Date(1, 1, 2003 + i), .Quantity = 100, .OptionPrice = 10,
                 .InitialPercent = 1, .InitialWait = 0});
    Account& a = b.account;
    b.selection.Date = Date(1, 1, 1997);
    b.selection.Grant = a.CurrentGrant = 1;
    a.CurrentTrans = a.GrantIndex(1, 2);
    return b;
}

// Two grants (the second's name longer than 15 characters and holding "&"),
// rates, a split and exercises in three years.
inline AccountBuilder TwoGrantAccount() {
    AccountBuilder b;
    const auto g1 = b.Grant({.Description = "Options A", .GrantDate = Date(1, 15, 1992),
                             .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
    const auto g2 = b.Grant({.Description = "R&D Bonus Options Plan", .GrantDate = Date(1, 15, 1993),
                             .FinalExerciseDate = Date(1, 15, 2003), .OptionPrice = 20});
    b.Tax(Date(1, 1, 1992), TaxRates{.FedWithheld = 25, .StateWithheld = 12.5f, .FedEstimated = 50,
                                     .StateEstimated = 25});
    b.Broker(Date(1, 1, 1992), 5, 0.5f);
    b.Exercise(g1, Date(3, 1, 1993), 100, 20, 30, 30);
    b.Split(Date(1, 1, 1994), 1, 2);
    b.Exercise(g2, Date(6, 1, 1994), 100, 0, 40, 45);
    b.Tax(Date(1, 1, 1995), TaxRates{.FedWithheld = 25});
    b.Exercise(g1, Date(3, 1, 1995), 100, 100, 30, 30);
    return b;
}

}  // namespace vestora::testing
