/*
 * Runs the commands that add, change, delete and try out exercises, grants and splits through
 * their real windows, and checks which later exercises are then brought up for adjusting. A test
 * builds an account, queues steps for the modal windows, and calls a command or RecheckLater
 * directly. When the adjust window and its CurrentState companion appear, a script installed by
 * the fixture records what they show and closes the window, or hands over to the test's own
 * handler. The steps must be queued before the command runs, because it returns after its windows
 * have closed. The tests then compare the recorded stops with the account as it stands.
 */
#include "support/work_file_fixture.h"

#include "app/exercise_commands.h"
#include "app/transaction_commands.h"
#include "forms/recheck.h"

#include "calc/vesting.h"
#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/recording_view.h"
#include "windows/current_state.h"
#include "windows/opt_exercise.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace vestora {
namespace {

using testing::ColumnOf;
using testing::Date;
using testing::Money;
using testing::Press;
using testing::ScriptedModals;
using testing::WorkFileFixture;

// What the person saw at one stop of the walk.
struct Stop {
    // The current transaction while the stop is shown, which is the exercise being checked and not
    // the one the command worked on.
    std::int16_t slot = 0;
    int mode = 0;
    // Button indexes in the order ColumnOf gives them; the tests compare the order as well as the
    // members.
    std::vector<int> buttons;
    std::string info;
    // Texts copied out of the labels, so they can be compared after both windows are gone.
    CurrentStateTexts state;
    bool modal = false;        // the exercise window blocks every other window
    // True when an override cursor is set and it is the arrow; with no override at all this stays
    // false.
    bool normalPointer = false;
};

// Grants vest 25 % after a year and 25 % a year after that.
struct Commands : WorkFileFixture {
    // The replaced date find answers yes without opening a window and leaves selection.Date alone,
    // so a test picks the date by setting it beforehand.
    Commands() : commands(session, nullptr) {
        session.SetView(&view);
        commands.SetDateFind([](Session&, QWidget*) { return true; });
        // Each stop is looked at and the exercise window closed (as Cancel).
        app::SetAdjustScript([this](windows::OptExercise& window, windows::CurrentState& state) {
            Stop s;
            s.slot = account().CurrentTrans;
            s.mode = window.mode();
            s.buttons = ColumnOf(window).indexes;
            s.info = window.findChild<QLabel*>("InfoLabel")->text().toStdString();
            s.state.title = state.windowTitle().toStdString();
            // Each label's object name is paired with the address of the field that takes its
            // text, so one loop fills the five fields; the title above comes from the window
            // itself.
            for (auto [name, text] : {std::pair{"DiscrepLabel", &s.state.DiscrepLabel},
                                      {"SharesVestedLabel", &s.state.SharesVestedLabel},
                                      {"SharesVested", &s.state.SharesVested},
                                      {"OptExerLabel", &s.state.OptExerLabel},
                                      {"OptExer", &s.state.OptExer}})
                *text = state.findChild<QLabel*>(name)->text().toStdString();
            // Both windows must be visible and CurrentState must be a child of the exercise
            // window: an application-modal window blocks others but not its own children, so the
            // two can be used side by side.
            s.modal = window.windowModality() == Qt::ApplicationModal && state.isVisible() && window.isVisible() &&
                      state.parentWidget() == &window;
            s.normalPointer = QGuiApplication::overrideCursor() &&
                              QGuiApplication::overrideCursor()->shape() == Qt::ArrowCursor;
            stops.push_back(s);
            // A test's own handler replaces the closing here, so it must see to it that the
            // exercise window closes, at once or by a timer; the walk goes on waiting until then.
            if (atStop) {
                atStop(window, state);
            } else {
                window.close();
            }
        });
    }
    // The adjust script is held outside the fixture and captures this, so it is removed before the
    // fixture goes. The session belongs to the base and outlives the view declared here, so it
    // must let go of the view first.
    ~Commands() {
        app::SetAdjustScript(nullptr);
        session.SetView(nullptr);
    }
    // Adds a grant of 1,000 options at 4.00, so 250 vest after 12 months, 500 after 24, 750 after
    // 36 and 1,000 after 48. The expected numbers below rest on these. Returns the slot, which a
    // test can make the current transaction.
    std::int16_t VestingGrant(DateSerial date, const char* name = "Grant") {
        Transaction t;
        t.Kind = TransKind::Grant;
        t.Description = name;
        t.TransDate = t.GrantDate = date;
        t.FinalExerciseDate = date + 3650;
        t.Quantity = 1000;
        t.OptionPrice = Money(4);
        t.InitialWait = 12;
        t.InitialPercent = 0.25f;
        t.VestingRate = 0.25f;
        t.VestingPeriod = 12;
        return AddTransaction(session, t);
    }
    // Records an exercise directly, without its window or its re-check, so a test can set up more
    // options exercised than are vested. The grant is given by number: 1 for the first grant
    // added, 2 for the second.
    std::int16_t Exercised(std::int16_t grant, DateSerial date, std::int32_t n, double price = 20) {
        Transaction t;
        t.Kind = TransKind::Exercise;
        t.GrantNo = grant;
        t.TransDate = date;
        t.MarketPrice = t.FairMarketValue = Money(price);
        t.NumExercised = n;
        return AddTransaction(session, t);
    }
    testing::RecordingView view;
    app::ExerciseCommands commands;
    std::vector<Stop> stops;
    std::function<void(windows::OptExercise&, windows::CurrentState&)> atStop;
};

// The new exercise's window, filled and recorded with Add All.
ScriptedModals::Step AddExercise(const char* date, const char* exercise) {
    // The step runs later, inside the command, so it keeps the two pointers by value; the callers
    // pass string literals, which live long enough.
    return [date, exercise](QDialog& d) {
        // The grant is chosen before the boxes are filled, with Return in the list as a person
        // would confirm it.
        auto* list = d.findChild<QListWidget*>("GrantSelect");
        list->setCurrentRow(0);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        // The same number goes into both the exercise and the sell box, so none of the options is
        // kept.
        for (auto [box, text] : {std::pair{"ExerDate", date}, {"SalePrice", "20"}, {"NumToExer", exercise},
                                 {"NumToSell", exercise}}) {
            testing::Type(d, box, text);
            QTest::keyClick(testing::BoxOf(d, box), Qt::Key_Return);
        }
        Press(d, FormButton::Add);
    };
}

// Adding an exercise before a later one of the same grant opens the later one
// in the adjust window with CurrentState beside it, which asks only whether
// to adjust while more options are vested than it took, and shows the
// discrepancy with both numbers otherwise.
TEST(ExerciseAddCommand, OpensALaterExerciseOfTheGrantForAdjusting) {
    // The later exercise is dated three years after the grant, when 750 options are vested. Taking
    // 700 leaves a margin and gives the mere question; taking 750 sits on the boundary and already
    // counts as a discrepancy.
    struct Case {
        const char* name;
        std::int32_t laterExercised;
        CurrentStateTexts expected;
    } cases[] = {
        {"more vested than exercised", 700,
         {"Adjust This Transaction?", "Do you need to adjust this transaction?", "", "", "", ""}},
        {"as many vested as exercised", 750,
         {"Adjust This Transaction", "This transaction now shows a discrepancy which you must fix.",
          "Options currently vested:", "750", "&Options exercised in this transaction:", "750"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps the stops, prompts and account of one from reaching
        // the next.
        Commands f;
        f.VestingGrant(Date(1, 1, 2020));
        const std::int16_t later = f.Exercised(1, Date(1, 1, 2023), c.laterExercised);
        // The new exercise falls between the grant and the later exercise, so there is something
        // after it to check.
        f.selection().Date = Date(6, 1, 2021);
        ScriptedModals modals;
        modals.Then(AddExercise("6/1/2021", "100"));
        f.commands.ExerAdd();
        EXPECT_TRUE(modals.Done());
        ASSERT_EQ(f.stops.size(), 1u);
        const Stop& s = f.stops[0];
        EXPECT_EQ(s.slot, later);
        EXPECT_EQ(s.mode, ModeAdjust);
        EXPECT_EQ(s.buttons, (std::vector<int>{4, 8, 2}));
        EXPECT_EQ(s.info, "You must verify these entries.");
        EXPECT_EQ(s.state, c.expected);
        EXPECT_TRUE(s.modal);
        EXPECT_TRUE(s.normalPointer);
        // Afterwards the current transaction and the pointer are as before.
        EXPECT_EQ(f.T(f.account().CurrentTrans).TransDate, Date(6, 1, 2021));
        // No override cursor may be left behind: one set and not restored would stay in force for
        // the whole application.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(f.session.forms.AdjustVested, 0);
        EXPECT_TRUE(f.prompt.shown.empty());
    }
}

// Two adds in a row. The first is recorded on 6/1/2023, after the only other exercise, so nothing
// follows it; the second is closed unrecorded. The empty list of stops covers both, while
// FormCancelled tells of the second.
TEST(ExerciseAddCommand, NoReCheckAfterTheLastTransactionOrACancel) {
    Commands f;
    f.VestingGrant(Date(1, 1, 2020));
    f.Exercised(1, Date(1, 1, 2022), 100);
    f.selection().Date = Date(6, 1, 2023);
    ScriptedModals modals;
    modals.Then(AddExercise("6/1/2023", "100"));
    modals.Then([](QDialog& d) { d.close(); });  // the close box is Cancel
    f.commands.ExerAdd();
    f.commands.ExerAdd();
    EXPECT_TRUE(modals.Done());
    EXPECT_TRUE(f.stops.empty());
    EXPECT_TRUE(f.session.forms.FormCancelled);
}

// The what-if analysis records nothing and re-checks nothing, whatever the
// later exercises.
TEST(WhatIfCommand, RecordsNothing) {
    Commands f;
    f.VestingGrant(Date(1, 1, 2020));
    f.Exercised(1, Date(1, 1, 2023), 100);
    f.account().CurrentTrans = f.DateList().front();
    f.selection().Date = Date(6, 1, 2021);
    // The raw records are compared before and after, so a change to any stored field would show,
    // not just an added transaction.
    const testing::Bytes before = f.RecordBytes();
    ScriptedModals modals;
    modals.Then([](QDialog& d) {
        // The what-if window hides Add; the step calculates and then leaves by Cancel.
        EXPECT_FALSE(testing::ButtonOf(d, FormButton::Add)->isVisible());
        QTest::mouseClick(d.findChild<QPushButton*>("ButtonCalc"), Qt::LeftButton);
        Press(d, FormButton::Cancel);
    });
    f.commands.WhatIf();
    EXPECT_TRUE(modals.Done());
    EXPECT_TRUE(f.stops.empty());
    EXPECT_EQ(f.RecordBytes(), before);
}

// The walk waits for the exercise window: closing CurrentState alone does
// not end the wait.
TEST(RecheckLater, ClosingCurrentStateAloneDoesNotEndTheWait) {
    Commands f;
    f.VestingGrant(Date(1, 1, 2020));
    const std::int16_t first = f.Exercised(1, Date(1, 1, 2022), 100);
    f.Exercised(1, Date(1, 1, 2023), 100);
    std::vector<std::string> events;
    // CurrentState is closed first and the events are processed, so a wait that ended with it
    // would have its chance to end. The timer fires once the handler has returned and the walk is
    // waiting again, and only then closes the exercise window. The order of the events proves the
    // wait: "walk done" must come last.
    f.atStop = [&](windows::OptExercise& window, windows::CurrentState& state) {
        state.close();
        QApplication::processEvents();
        events.push_back(window.isVisible() ? "still open" : "closed");
        QTimer::singleShot(0, &window, [&] {
            events.push_back("person closes the exercise window");
            window.close();
        });
    };
    // The walk starts after the current transaction, so the exercise of 2022 is passed over and
    // the one of 2023 is the single stop.
    f.account().CurrentTrans = first;
    app::RecheckLater(f.session, nullptr, ModeModify);
    events.push_back("walk done");
    EXPECT_EQ(events, (std::vector<std::string>{"still open", "person closes the exercise window", "walk done"}));
    EXPECT_EQ(f.stops.size(), 1u);
    EXPECT_EQ(f.account().CurrentTrans, first);
}

// Through the split window and the re-check: a 2-for-1 split added before an
// exercise of 3,000 (2,000 sold) at 12.00, then changed to 4 for 1, then
// deleted; each time Automod proposes the exercise restated by the change of
// the split products (RestateForSplits of the core, before and after) and Yes
// stores what it showed.
TEST(RecheckLater, AutomodAfterASplitRestatesTheExercise) {
    Commands f;
    f.VestingGrant(Date(1, 1, 2020));
    Transaction x;
    x.Kind = TransKind::Exercise;
    x.GrantNo = 1;
    x.TransDate = Date(7, 1, 2026);
    x.MarketPrice = x.FairMarketValue = Money(12);
    // Of the 3,000 exercised 1,000 are kept, which makes the 2,000 sold that the prompt is
    // expected to restate.
    x.NumExercised = 3000;
    x.NumKept = 1000;
    const std::int16_t exercise = AddTransaction(f.session, x);
    // The split commands are given the real re-check, so each change to the split leads on to the
    // adjust window and its Automod button.
    app::TransactionCommands splits(f.session, nullptr);
    splits.SetRecheck(app::RecheckLater);
    // Puts the selection on the split's date each time, so that the later Modify and Delete find
    // the split that Add recorded.
    splits.SetDateFind([](Session& s, QWidget*) {
        s.selection.Date = Date(3, 1, 2026);
        return true;
    });
    // The account as it stood when the split window opened, copied by each step before it changes
    // anything; RestateForSplits needs both states to work out the ratio.
    std::optional<Account> before;
    f.atStop = [&](windows::OptExercise& window, windows::CurrentState&) {
        // The answer is queued before the press, because Automod asks its question during the
        // press. Yes also closes the window, so this handler does not close it.
        f.prompt.Answering(Answer::Yes);
        Press(window, FormButton::Automod);
        EXPECT_FALSE(window.isVisible());
    };
    ScriptedModals modals;
    // Clicks near the left edge at half height, where the option's indicator is; a click in the
    // middle of a wide option could miss its caption and choose nothing.
    auto choose = [](QDialog& d, int option) {
        QAbstractButton* b = d.findChild<QButtonGroup*>("Splits")->button(option);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    };
    modals.Then([&](QDialog& d) {
        before = f.account();
        testing::Type(d, "SplitDate", "3/1/2026");
        choose(d, 0);
        Press(d, FormButton::Add);
    });
    modals.Then([&](QDialog& d) {
        before = f.account();
        // Option 3 takes the ratio from the two boxes, here 4 new for 1 old, while option 0 above
        // stands for 2 for 1 by itself.
        choose(d, 3);
        testing::Type(d, "NewNum", "4");
        testing::Type(d, "OrgNum", "1");
        Press(d, FormButton::Accept);
    });
    modals.Then([&](QDialog& d) {
        before = f.account();
        Press(d, FormButton::Delete);
    });
    // Each row starts from the result of the one before. Going from 2 for 1 to 4 for 1 doubles
    // only once more, 6,000 to 12,000 and 6.00 to 3.00; deleting the split divides by four, back
    // to 3,000 at 12.00.
    struct Step {
        const char* name;
        std::function<void()> command;
        std::int32_t exercised, sold;
        const char* price;
    } steps[] = {{"2 for 1 added", [&] { splits.SplitAdd(); }, 6000, 4000, "6.00"},
                 {"changed to 4 for 1", [&] { splits.SplitModify(); }, 12000, 8000, "3.00"},
                 {"deleted", [&] { splits.SplitDelete(); }, 3000, 2000, "12.00"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A copy taken before the command, since the command overwrites the stored exercise and
        // the ratios apply to the old values.
        const Transaction held = f.T(exercise);
        f.prompt.shown.clear();
        step.command();
        ASSERT_TRUE(before);
        const SplitRestatement r = RestateForSplits(*before, f.account(), held);
        const Currency price = Currency::FromDouble(held.MarketPrice.ToDouble() * r.price);
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text,
                  "Do you want this transaction automatically modified to the following values?\r\n"
                  "Number to exercise:\t" + std::to_string(step.exercised) +
                  "\r\nNumber to sell:\t" + std::to_string(step.sold) +
                  "\r\nSale price:\t" + step.price + "\r\nFair market value:\t" + step.price);
        // Checked twice: against the core's ratio with its rounding, then against the written
        // number, so a wrong ratio cannot pass by agreeing with itself.
        EXPECT_EQ(f.T(exercise).NumExercised, RoundToLong(held.NumExercised * static_cast<double>(r.qty)));
        EXPECT_EQ(f.T(exercise).NumExercised, step.exercised);
        EXPECT_EQ(f.T(exercise).NumExercised - f.T(exercise).NumKept, step.sold);
        EXPECT_EQ(f.T(exercise).MarketPrice, price);
        EXPECT_EQ(FormatStoredAmount(f.T(exercise).MarketPrice), step.price);
        EXPECT_EQ(f.T(exercise).FairMarketValue, price);
        EXPECT_TRUE(f.Consistent());
    }
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(f.stops.size(), 3u);
}

// A split between exercises of two grants: each later exercise is checked in
// date order, the one before the change is not, and what CurrentState says is
// the core's for each.
TEST(RecheckLater, WalksLaterExercisesOfSeveralGrantsWithASplitBetween) {
    Commands f;
    f.VestingGrant(Date(1, 1, 2020), "A");
    f.VestingGrant(Date(1, 1, 2020), "B");
    // The walk begins here, so this exercise is not a stop itself. The two after the split belong
    // to different grants, which shows that the walk follows dates and not one grant.
    const std::int16_t start = f.Exercised(1, Date(1, 1, 2021), 100);
    f.Add(TransKind::Split, Date(6, 1, 2021));
    const std::int16_t b = f.Exercised(2, Date(1, 1, 2022), 900);
    const std::int16_t a = f.Exercised(1, Date(1, 1, 2023), 100);
    f.account().CurrentTrans = start;
    app::RecheckLater(f.session, nullptr, ModeModify);
    ASSERT_EQ(f.stops.size(), 2u);
    EXPECT_EQ(f.stops[0].slot, b);
    EXPECT_EQ(f.stops[1].slot, a);
    // The vested number is worked out by VestedShares on the same account, so the split's effect
    // is not spelled out here; 900 and 100 are the numbers recorded above.
    EXPECT_EQ(f.stops[0].state, CurrentStateFor({b, VestedShares(f.account(), 2, 2, Date(1, 1, 2022)), 900}));
    EXPECT_EQ(f.stops[1].state, CurrentStateFor({a, VestedShares(f.account(), 1, 1, Date(1, 1, 2023)), 100}));
    EXPECT_EQ(f.account().CurrentTrans, start);
}

// After a Delete the exercise that followed is checked, even as the last one.
TEST(ExerciseDeleteCommand, ChecksTheFollowingExerciseEvenWhenItIsLast) {
    Commands f;
    f.VestingGrant(Date(1, 1, 2020));
    const std::int16_t first = f.Exercised(1, Date(1, 1, 2022), 100);
    const std::int16_t last = f.Exercised(1, Date(1, 1, 2023), 100);
    f.account().CurrentTrans = first;
    ScriptedModals modals;
    modals.Then([](QDialog& d) { Press(d, FormButton::Delete); });
    f.commands.ExerDelete();
    EXPECT_TRUE(modals.Done());
    ASSERT_EQ(f.stops.size(), 1u);
    EXPECT_EQ(f.stops[0].slot, last);
    // The deleted exercise's slot is marked free and the other keeps its slot number, which is why
    // the stop can be compared with the number taken before the delete.
    EXPECT_EQ(f.T(first).Kind, TransKind::Free);
}

// Both runs type 200 over the recorded 100. Accept stores it and checks the exercise of 2023;
// Cancel must drop the typed number and make no stop.
TEST(ExerciseModifyCommand, ReChecksUnlessCancelled) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "accepted");
        Commands f;
        f.VestingGrant(Date(1, 1, 2020));
        const std::int16_t first = f.Exercised(1, Date(1, 1, 2022), 100);
        f.Exercised(1, Date(1, 1, 2023), 100);
        f.account().CurrentTrans = first;
        ScriptedModals modals;
        modals.Then([cancel](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Exercise Options");
            testing::Type(d, "NumToExer", "200");
            QTest::keyClick(testing::BoxOf(d, "NumToExer"), Qt::Key_Return);
            Press(d, cancel ? FormButton::Cancel : FormButton::Accept);
        });
        f.commands.ExerModify();
        EXPECT_TRUE(modals.Done());
        EXPECT_EQ(f.stops.size(), cancel ? 0u : 1u);
        EXPECT_EQ(f.T(first).NumExercised, cancel ? 100 : 200);
    }
}

TEST(GrantModifyCommand, ReChecksTheGrantsExercises) {
    Commands f;
    const std::int16_t grant = f.VestingGrant(Date(1, 1, 2020));
    // All 750 vested at its date, until the grant shrinks to 500 options.
    const std::int16_t exercise = f.Exercised(1, Date(1, 1, 2023), 750);
    f.account().CurrentTrans = grant;
    ScriptedModals modals;
    modals.Then([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Option Conditions");
        testing::Type(d, "NumOpt", "500");
        Press(d, FormButton::Accept);
    });
    f.commands.GrantModify();
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(f.T(grant).Quantity, 500);
    ASSERT_EQ(f.stops.size(), 1u);
    EXPECT_EQ(f.stops[0].slot, exercise);
    // Three quarters of the reduced grant: 500 × 0.75 = 375, against the 750 already exercised, so
    // both numbers are shown as a discrepancy.
    EXPECT_EQ(f.stops[0].state.SharesVested, "375");
    EXPECT_EQ(f.stops[0].state.OptExer, "750");
}

}  // namespace
}  // namespace vestora
