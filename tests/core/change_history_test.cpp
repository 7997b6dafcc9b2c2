#include "change_history.h"

#include "forms/main_figures.h"
#include "forms/transaction_window.h"
#include "reports/export.h"
#include "session.h"
#include "session_files.h"
#include "support/account_builder.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::Bytes;
using testing::WorkFileFixture;

DateSerial Day(int n) { return DateSerialFromYMD(2015, 1, 1) + n; }

// A grant vesting a quarter a year, so that the figures can be worked out.
std::int16_t AddGrant(WorkFileFixture& f, DateSerial date) {
    return AddTransaction(f.session, testing::GrantFields({.Description = "Grant", .GrantDate = date,
                                                           .FinalExerciseDate = date + 3650, .Quantity = 1000}));
}

// The main window's figures for all grants at a date and price.
MainFigures FiguresOf(const Account& account) {
    Account a = account;
    Selection at;
    at.Date = Day(1000);
    at.Grant = a.GrantCount() > 0 ? -1 : 0;
    at.Price = Currency::FromWhole(25);
    MainFigures figures;
    ShowStatus(a, at, 2, figures);
    return figures;
}

// What a state of the account is, as far as anyone can see: the records in
// memory, the work file's bytes and chain, the export of it all and the main
// window's figures.
struct Seen {
    Account account;
    WorkFileState work;
    Bytes bytes;
    std::string exported;
    bool hasPassword = false;
    MainFigures figures;
};

::testing::AssertionResult SameAsSeen(WorkFileFixture& f, const Seen& s) {
    Account expected = s.account;
    // The figures' selections are recomputed by the refresh, not kept.
    expected.CurTaxTrans = f.account().CurTaxTrans;
    expected.CurBrokerTrans = f.account().CurBrokerTrans;
    expected.AccountChanged = f.account().AccountChanged;
    // A save signs the header and puts the growth and the count in it, and
    // the next save does so again whatever a step left there.
    Transaction& header = expected.Transactions[0];
    const Transaction& now = f.account().Header();
    header.Quantity = now.Quantity;
    header.InitialPercent = now.InitialPercent;
    if (s.hasPassword == f.session.password.HasPassword) header.Description = now.Description;
    if (auto same = testing::SameAccount(f.account(), expected); !same) return same;
    if (auto same = testing::SameWorkState(f.work(), s.work); !same) return same;
    if (f.RecordBytes() != s.bytes) return ::testing::AssertionFailure() << "the work file's bytes differ";
    if (ExportText(f.session).value_or("") != s.exported) return ::testing::AssertionFailure() << "the export differs";
    if (f.session.password.HasPassword != s.hasPassword) return ::testing::AssertionFailure() << "the password differs";
    if (!(FiguresOf(f.account()) == s.figures)) return ::testing::AssertionFailure() << "the figures differ";
    if (!f.Consistent()) return ::testing::AssertionFailure() << "work file and memory disagree";
    return ::testing::AssertionSuccess();
}

// An account of two grants with exercises, rates, a split and prices, saved.
struct SavedAccount {
    WorkFileFixture f;
    std::string path;
    Bytes saved;
    SavedAccount() {
        AddGrant(f, Day(0));
        AddGrant(f, Day(40));
        f.Tax(Day(1));
        f.Add(TransKind::Broker, Day(2));
        f.Exercise(1, Day(400), 50);
        f.Exercise(2, Day(500), 20);
        f.Add(TransKind::Split, Day(450));
        f.Price(Day(300), 12);
        f.Price(Day(600), 14);
        path = f.dir / "saved.kvt";
        f.session.startup.AccountUntitled = false;
        f.session.startup.AccountOpen = true;
        EXPECT_TRUE(WriteAccount(f.session, path));
        saved = testing::ReadFileBytes(path);
    }

    Seen Look() {
        return {f.account(), f.work(), f.RecordBytes(), ExportText(f.session).value_or(""),
                f.session.password.HasPassword, FiguresOf(f.account())};
    }

    // The bytes a save gives now, in a file of its own.
    Bytes SaveAs(const std::string& name) {
        const std::string to = f.dir / name;
        EXPECT_TRUE(WriteAccount(f.session, to));
        return testing::ReadFileBytes(to);
    }
};

std::vector<std::int16_t> SlotsOf(const Account& a, std::initializer_list<int> kinds) {
    std::vector<std::int16_t> slots;
    for (std::int16_t s = a.FirstTrans; s != 0; s = a.Transactions[static_cast<std::size_t>(s)].NextByDate)
        for (int k : kinds)
            if (a.Transactions[static_cast<std::size_t>(s)].Kind == k) slots.push_back(s);
    return slots;
}

std::vector<std::int32_t> PricesOf(const WorkFileState& w) {
    std::vector<std::int32_t> prices;
    for (std::int32_t r = w.FirstRecord; r != 0; r = w.Records[static_cast<std::size_t>(r)].NextRecord)
        if (w.Records[static_cast<std::size_t>(r)].Kind == TransKind::Price) prices.push_back(r);
    return prices;
}

// One change a person could make, chosen by rng, as one step (some of two
// changes, as a re-check adds its adjustments to the change before it).
void RandomChange(WorkFileFixture& f, std::mt19937& rng) {
    auto pick = [&](auto& v) { return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)]; };
    const int day = std::uniform_int_distribution<int>(0, 900)(rng);
    const int what = std::uniform_int_distribution<int>(0, 9)(rng);
    ChangeScope step(f.session, "Change " + std::to_string(what));
    const Account& a = f.account();
    switch (what) {
        case 0: f.Exercise(static_cast<std::int16_t>(1 + day % a.GrantCount()), Day(day), 1 + day % 30); break;
        case 1: f.Tax(Day(day)); break;
        case 2: f.Price(Day(day), 5 + day % 20); break;
        case 3: AddGrant(f, Day(day)); break;
        case 4: {
            auto slots = SlotsOf(a, {TransKind::Exercise, TransKind::Tax, TransKind::Split, TransKind::Broker});
            if (slots.empty()) break;
            const std::int16_t s = pick(slots);
            TransactionFields t = a.Transactions[static_cast<std::size_t>(s)];
            t.TransDate = Day(day);
            if (t.Kind == TransKind::Exercise) t.NumExercised = 1 + day % 40;
            EXPECT_TRUE(ModifyTransaction(f.session, s, t));
            break;
        }
        case 5: {
            auto slots = SlotsOf(a, {TransKind::Exercise, TransKind::Tax, TransKind::Split});
            if (!slots.empty()) {
                EXPECT_TRUE(DeleteTransaction(f.session, pick(slots)));
            }
            break;
        }
        case 6: {
            auto prices = PricesOf(f.work());
            if (!prices.empty()) {
                EXPECT_TRUE(ModifyRecordedPrice(f.session, pick(prices), Day(day), Currency::FromWhole(day % 9 + 1)));
            }
            break;
        }
        case 7: {
            auto prices = PricesOf(f.work());
            if (!prices.empty()) {
                EXPECT_TRUE(DeleteRecordedPrice(f.session, pick(prices)));
            }
            break;
        }
        case 8: {
            // A grant with nothing left of its own goes with its number.
            for (std::int16_t s : SlotsOf(a, {TransKind::Grant}))
                if (a.Transactions[static_cast<std::size_t>(s)].NextInGrant == 0 && a.GrantCount() > 1) {
                    EXPECT_TRUE(DeleteGrant(f.session, s));
                    break;
                }
            break;
        }
        default: {
            f.Exercise(1, Day(day), 3);
            auto slots = SlotsOf(a, {TransKind::Exercise});
            TransactionFields t = a.Transactions[static_cast<std::size_t>(slots.front())];
            t.NumKept = std::min(t.NumExercised, 2);
            EXPECT_TRUE(ModifyTransaction(f.session, slots.front(), t));
            break;
        }
    }
}

class UndoProperty : public ::testing::TestWithParam<unsigned> {};

// Any sequence of changes undone whole is the account as saved, byte for
// byte, and done again whole is the account at its end.
TEST_P(UndoProperty, UndoAllIsTheSavedAccountAndRedoAllItsEnd) {
    SavedAccount s;
    const Seen start = s.Look();
    std::mt19937 rng(GetParam());
    for (int i = 0; i < 25; ++i) RandomChange(s.f, rng);
    const Seen end = s.Look();
    ASSERT_GT(s.f.session.history.Steps(), 0u);

    while (s.f.session.history.CanUndo()) ASSERT_TRUE(UndoChange(s.f.session));
    EXPECT_TRUE(SameAsSeen(s.f, start));
    EXPECT_FALSE(s.f.account().AccountChanged);
    EXPECT_EQ(s.SaveAs("undone.kvt"), s.saved);

    while (s.f.session.history.CanRedo()) ASSERT_TRUE(RedoChange(s.f.session));
    EXPECT_TRUE(SameAsSeen(s.f, end));
    EXPECT_TRUE(s.f.account().AccountChanged);
    EXPECT_TRUE(s.f.prompt.shown.empty());
}

// Undo, Redo and new changes mixed at random, against a model: the list of
// states seen, the position in it and the saved position.
TEST_P(UndoProperty, RandomMixesFollowTheModel) {
    SavedAccount s;
    std::vector<Seen> states = {s.Look()};
    std::size_t at = 0;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t saved = 0;  // kNone once the saved state cannot come back
    std::mt19937 rng(GetParam() * 7919u);
    ChangeHistory& h = s.f.session.history;
    for (int i = 0; i < 60; ++i) {
        const int what = std::uniform_int_distribution<int>(0, 9)(rng);
        if (what < 3) {
            EXPECT_EQ(UndoChange(s.f.session), at > 0);
            if (at > 0) --at;
        } else if (what < 5) {
            EXPECT_EQ(RedoChange(s.f.session), at + 1 < states.size());
            if (at + 1 < states.size()) ++at;
        } else if (what == 5) {
            s.SaveAs("mix.kvt");
            saved = at;
        } else {
            RandomChange(s.f, rng);
            // A change that changed nothing is no step.
            if (h.Position() == at + 1) {
                states.resize(at + 1);
                if (saved != kNone && saved > at) saved = kNone;
                states.push_back(s.Look());
                ++at;
            }
        }
        ASSERT_EQ(h.Position(), at) << "after action " << i;
        ASSERT_EQ(h.CanRedo(), at + 1 < states.size()) << "after action " << i;
        ASSERT_TRUE(SameAsSeen(s.f, states[at])) << "after action " << i;
        if (saved == at) EXPECT_FALSE(s.f.account().AccountChanged) << "after action " << i;
        else EXPECT_TRUE(s.f.account().AccountChanged) << "after action " << i;
    }
    EXPECT_TRUE(s.f.prompt.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoProperty, ::testing::Range(1u, 13u));

TEST(ChangeHistory, NamesTheStepToUndoAndRedo) {
    SavedAccount s;
    EXPECT_EQ(UndoText(s.f.session), "Undo");
    {
        ChangeScope step(s.f.session, ChangeName(TransKind::Exercise, ModeNew));
        s.f.Exercise(1, Day(700));
    }
    EXPECT_EQ(UndoText(s.f.session), "Undo Add Exercise");
    EXPECT_EQ(RedoText(s.f.session), "Redo");
    ASSERT_TRUE(UndoChange(s.f.session));
    EXPECT_EQ(UndoText(s.f.session), "Undo");
    EXPECT_EQ(RedoText(s.f.session), "Redo Add Exercise");
    EXPECT_EQ(ChangeName(TransKind::Split, ModeDelete), "Delete Stock Split");
    EXPECT_EQ(ChangeName(TransKind::Grant, ModeModify), "Modify Grant");
}

TEST(ChangeHistory, AStepThatChangedNothingIsNoStep) {
    SavedAccount s;
    { ChangeScope step(s.f.session, "Nothing"); }
    EXPECT_FALSE(s.f.session.history.CanUndo());
    EXPECT_FALSE(UndoChange(s.f.session));
    EXPECT_TRUE(s.f.prompt.shown.empty());
}

// A password change is a step of its own, and a new change after an undo
// drops what could be redone.
TEST(ChangeHistory, APasswordChangeIsAStepAndANewChangeEndsRedo) {
    SavedAccount s;
    const Seen start = s.Look();
    {
        ChangeScope step(s.f.session, "Change Password");
        s.f.session.password.HasPassword = true;
        s.f.account().Header().Description = FixedText("protected");
    }
    ASSERT_TRUE(UndoChange(s.f.session));
    EXPECT_TRUE(SameAsSeen(s.f, start));
    EXPECT_EQ(s.f.account().Header().Description, start.account.Header().Description);
    {
        ChangeScope step(s.f.session, "Add Tax Information");
        s.f.Tax(Day(800));
    }
    EXPECT_FALSE(s.f.session.history.CanRedo());
    EXPECT_EQ(UndoText(s.f.session), "Undo Add Tax Information");
}

// The steps fit only the account they were made on.
TEST(ChangeHistory, OpeningAnAccountOrAChangeOutsideAStepClearsIt) {
    SavedAccount s;
    {
        ChangeScope step(s.f.session, "Add Exercise");
        s.f.Exercise(1, Day(700));
    }
    s.f.Tax(Day(710));
    EXPECT_FALSE(UndoChange(s.f.session));
    EXPECT_FALSE(s.f.session.history.CanUndo());
    {
        ChangeScope step(s.f.session, "Add Exercise");
        s.f.Exercise(1, Day(720));
    }
    ASSERT_TRUE(ReadAccount(s.f.session, s.path));
    EXPECT_FALSE(s.f.session.history.CanUndo());
    EXPECT_TRUE(s.f.prompt.shown.empty());
}

// A write that fails while undoing leaves the account and the file as they
// were, and the step can be undone once the disk works again.
TEST(ChangeHistory, AFailedUndoChangesNothing) {
    SavedAccount s;
    {
        ChangeScope step(s.f.session, "Delete Exercise");
        EXPECT_TRUE(DeleteTransaction(s.f.session, SlotsOf(s.f.account(), {TransKind::Exercise}).front()));
    }
    const Seen deleted = s.Look();
    s.f.faulty.Reset();
    s.f.faulty.FailCall(IoOp::Write, 2, ENOSPC);
    s.f.prompt.Answering(Answer::Cancel);
    EXPECT_FALSE(UndoChange(s.f.session));
    s.f.faulty.Reset();
    EXPECT_TRUE(SameAsSeen(s.f, deleted));
    EXPECT_TRUE(UndoChange(s.f.session));
}

}  // namespace
}  // namespace vestora
