/*
 * Runs the transaction commands from start to finish, with each modal window handled by a callback
 * queued beforehand in ScriptedModals. Modify and Delete commands ask a stubbed date finder for a
 * date, look up a record, open its window and then update the main window's view; browsing and
 * viewing in force are run without setting a date to find. Callbacks are used in the order they
 * were queued, so that order must match the order of the windows, and each has to press a button
 * that ends its window. Results are read back from the account, and modals.Done() shows that no
 * callback was left over.
 */
#include "support/work_file_fixture.h"

#include "app/transaction_commands.h"
#include "forms/record_texts.h"
#include "windows/opt_exercise.h"

#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/recording_view.h"

#include <QButtonGroup>
#include <QLabel>
#include <QTest>
#include <QAbstractButton>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Date;
using testing::Money;
using testing::ScriptedModals;
using testing::WorkFileFixture;

// The mode a transaction window was opened in.
int ModeOf(const QDialog& d) { return dynamic_cast<const windows::TransactionForm&>(d).mode(); }

// A work file fixture with the command object, a view that records status updates and a date
// finder that needs no window. Tests steer the finder through dateFindOk and dateFound and read
// dateFinds to see how often it was asked.
struct Commands : WorkFileFixture {
    Commands() : commands(session, nullptr) {
        session.SetView(&view);
        // Counts the call before deciding, so cancelled requests are counted too. On success the
        // date goes into the session's selection, where the command looks for it. The lambda holds
        // this, so the object must stay where it was built.
        commands.SetDateFind([this](Session& s, QWidget*) {
            ++dateFinds;
            if (!dateFindOk) return false;
            s.selection.Date = dateFound;
            return true;
        });
    }
    // The session belongs to the base class and outlives the view member, so the pointer is
    // cleared before the view is destroyed.
    ~Commands() { session.SetView(nullptr); }
    testing::RecordingView view;
    app::TransactionCommands commands;
    int dateFinds = 0;
    // Setting this to false plays a user who cancels the date window.
    bool dateFindOk = true;
    DateSerial dateFound = 0;
};

// One of every kind, and records that share a date.
struct EveryKind : Commands {
    // Adds eight records, with grant and price occurring twice. The first grant must come before
    // the exercise, which refers to it by number 1. January 1 and May 1 each carry several kinds,
    // so stepping must also work among records of equal date.
    EveryKind() {
        Vesting(Grant(Date(1, 1, 2020)));
        Tax(Date(1, 1, 2020));
        Price(Date(1, 1, 2020), 9);
        Add(TransKind::Broker, Date(2, 1, 2020));
        Add(TransKind::Split, Date(3, 1, 2020));
        Exercise(1, Date(4, 1, 2020));
        Price(Date(5, 1, 2020), 11);
        Vesting(Grant(Date(5, 1, 2020)));
    }
    // A vesting period, so that the exercise window can show its figures.
    void Vesting(std::int16_t grant) {
        // Starts from the stored fields, so that the call below changes the vesting period and
        // nothing else.
        TransactionFields fields = T(grant);
        fields.VestingPeriod = 12;
        ASSERT_TRUE(ModifyTransaction(session, grant, fields));
    }
};

const char* TitleOf(int kind) {
    switch (kind) {
        case TransKind::Tax: return "Tax Information";
        case TransKind::Broker: return "Broker Information";
        case TransKind::Split: return "Stock Splits";
        case TransKind::Price: return "Record Price";
        case TransKind::Grant: return "Option Conditions";
        case TransKind::Exercise: return "Exercise Options";
    }
    // A kind without a title gives an empty string, which matches no real window and so shows up
    // as a failed comparison.
    return "";
}

TEST(BrowseTransactionsCommand, FromFirstToLastAndBackShowingTheWindowsThatExist) {
    EveryKind f;
    std::vector<std::int32_t> windowed;
    std::vector<std::string> windowTitles;
    // The expected walk is taken from the chain itself, so the test does not repeat the rule that
    // orders records of one date.
    for (const StoredTransaction& s : f.Chain()) {
        windowed.push_back(s.RecordNo);
        windowTitles.push_back(TitleOf(s.Kind));
    }
    ASSERT_EQ(windowed.size(), 8u) << "every kind has its window";
    // Browsing ends on the first record, so the current one is put at the other end of the date
    // list. If it were not restored afterwards, the check at the end would notice.
    f.account().CurrentTrans = f.DateList().back();
    const std::int16_t currentBefore = f.account().CurrentTrans;
    const std::int32_t recordBefore = f.work().CurRecordNo;

    ScriptedModals modals;
    std::vector<std::int32_t> shown;
    std::vector<std::string> titles;
    // Makes the callback for one window. The button and the flag are captured by value because
    // they are parameters of step and are gone when the callback runs; everything else lives as
    // long as the test.
    auto step = [&](int button, bool expectMessage = false) {
        return [&, button, expectMessage](QDialog& d) {
            // Noted before the press, since the press may move on to another record.
            shown.push_back(f.work().CurRecordNo);
            titles.push_back(d.windowTitle().toStdString());
            if (expectMessage) f.prompt.Answering(Answer::Ok);
            testing::Press(d, button);
            if (expectMessage) {
                // Nothing further: the window keeps its record, then goes back.
                EXPECT_TRUE(d.isVisible());
                testing::Press(d, button == FormButton::Next ? FormButton::Prev : FormButton::Exit);
            }
        };
    };
    const std::size_t n = windowed.size();
    // With 8 records this queues 7 plain steps forward; the eighth window is the one that meets
    // the end.
    for (std::size_t i = 0; i + 1 < n; ++i) modals.Then(step(FormButton::Next));
    modals.Then(step(FormButton::Next, true));  // the last: "No next", then Prev
    // Six plain steps back, from the seventh record to the second. Together with the 7 before and
    // the two at the ends that makes 15 windows, or 2 * 8 - 1.
    for (std::size_t i = 0; i + 2 < n; ++i) modals.Then(step(FormButton::Prev));
    modals.Then(step(FormButton::Prev, true));  // the first: "No previous", then Exit
    f.commands.BrowseTransactions();
    EXPECT_TRUE(modals.Done());

    std::vector<std::int32_t> expected = windowed;
    std::vector<std::string> expectedTitles = windowTitles;
    // The test comes before the decrement, so i runs from 6 down to 0 without the unsigned value
    // wrapping round. The last record is left out, because its window turned back without being
    // opened again.
    for (std::size_t i = n - 1; i-- > 0;) {
        expected.push_back(windowed[i]);
        expectedTitles.push_back(windowTitles[i]);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(titles, expectedTitles);
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "No next transaction of this type.");
    EXPECT_EQ(f.prompt.shown[1].text, "No previous transaction of this type.");
    EXPECT_EQ(f.account().CurrentTrans, currentBefore);
    EXPECT_EQ(f.work().CurRecordNo, recordBefore);
    EXPECT_EQ(f.view.statuses.size(), 2 * n - 1);  // the main window after every window
}

TEST(BrowseTransactionsCommand, TheWindowsShowTheRecordSteppedTo) {
    EveryKind f;
    ScriptedModals modals;
    std::vector<QString> dates;
    auto look = [&](QDialog& d) {
        // Each kind names its date label differently. A window adds the date of whichever labels
        // it has, so one without any would leave the list short of the five expected.
        for (const char* name : {"DateGrantedLab", "ExerDateLab", "EventDateLab", "BrEventDateLab", "SplitDateLab"})
            if (auto* label = d.findChild<QLabel*>(name)) dates.push_back(label->text());
    };
    for (int i = 0; i < 4; ++i) modals.Then([&](QDialog& d) { look(d); testing::Press(d, FormButton::Next); });
    // Exit in the fifth window ends the walk while three of the eight records are still unseen, so
    // the end comes from the button and not from the chain running out.
    modals.Then([&](QDialog& d) { look(d); testing::Press(d, FormButton::Exit); });
    f.commands.BrowseTransactions();
    // Tax, grant and price of the same date in the order entered; the tax
    // window's label writes its date as m/dd/yyyy.
    EXPECT_EQ(dates, (std::vector<QString>{"1/01/2020", "01/01/2020", "01/01/2020", "02/01/2020", "03/01/2020"}));
    EXPECT_TRUE(f.session.forms.BrowseExited);
}

TEST(BrowseTransactionsCommand, NothingToShowEndsAtOnce) {
    // No callback is queued, since no window may open. An empty list of titles and an empty prompt
    // list show that the command returned without either.
    Commands f;
    ScriptedModals modals;
    f.commands.BrowseTransactions();
    EXPECT_TRUE(modals.titles.empty());
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(BrowseTransactionsCommand, TaxAndBrokerRecordsAloneAreShownNow) {
    Commands f;
    f.Tax(Date(1, 1, 2020));
    f.Add(TransKind::Broker, Date(2, 1, 2020));
    ScriptedModals modals;
    modals.Then([](QDialog& d) { testing::Press(d, FormButton::Next); });
    // Exit on the last record ends browsing directly; the message about no next transaction comes
    // only from pressing Next there.
    modals.Then([](QDialog& d) { testing::Press(d, FormButton::Exit); });
    f.commands.BrowseTransactions();
    EXPECT_EQ(modals.titles, (std::vector<std::string>{"Tax Information", "Broker Information"}));
    EXPECT_TRUE(f.prompt.shown.empty());
}

// A grant whose every box passes the checks of Accept.
std::int16_t FullGrant(WorkFileFixture& f, DateSerial date) {
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = t.GrantDate = date;
    // Ten years of 365 days, which keeps the last exercise date after the grant date.
    t.FinalExerciseDate = date + 3650;
    t.Description = "Grant";
    t.Quantity = 1000;
    t.OptionPrice = testing::Money(4);
    t.InitialWait = 12;
    // Rates are stored as fractions, so this is 25 percent.
    t.InitialPercent = 0.25f;
    t.VestingRate = 0.25f;
    t.VestingPeriod = 12;
    return AddTransaction(f.session, t);
}

TEST(GrantCommands, ModifyAsksForADateThenOpensTheGrantFound) {
    Commands f;
    FullGrant(f, Date(1, 1, 2019));
    const std::int16_t later = FullGrant(f, Date(1, 1, 2021));
    // Cleared so that the check on CurrentTrans below can pass only if the command itself moved it
    // to the grant it found.
    f.account().CurrentTrans = 0;
    // Both grants lie before this date, and the later one must be chosen. Its date in the box,
    // 01/01/2021, tells it from the one of 2019.
    f.dateFound = Date(6, 1, 2022);
    ScriptedModals modals;
    // These checks run while the window is open and the command is still waiting for it.
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Option Conditions");
        EXPECT_EQ(ModeOf(d), ModeModify);
        EXPECT_EQ(testing::BoxOf(d, "DateGranted")->text(), "01/01/2021");
        testing::Type(d, "NumOpt", "2500");
        testing::Press(d, FormButton::Accept);
    });
    f.commands.GrantModify();
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(f.dateFinds, 1);
    EXPECT_EQ(f.T(later).Quantity, 2500);
    EXPECT_EQ(f.account().CurrentTrans, later);
    EXPECT_FALSE(f.session.forms.FormCancelled);
    EXPECT_EQ(f.view.statuses, std::vector<int>{2});
}

TEST(GrantCommands, ACancelledDateOrNoGrantOpensNothing) {
    {
        Commands f;
        f.Grant(Date(1, 1, 2019));
        f.dateFindOk = false;
        ScriptedModals modals;
        f.commands.GrantDelete();
        // This fixture holds a grant but no price, yet the finder is asked here too and no message
        // follows. The date thus comes before the search for a record, and cancelling it ends the
        // command silently.
        f.commands.RecordPriceModify();
        EXPECT_EQ(f.dateFinds, 2);
        EXPECT_TRUE(modals.titles.empty());
        EXPECT_TRUE(f.prompt.shown.empty());
    }
    Commands f;
    ScriptedModals modals;
    // One answer for each of the two commands below. The account is empty but the finder succeeds,
    // so each command reports the missing kind in its own words.
    f.prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    f.commands.GrantModify();
    f.commands.RecordPriceDelete();
    EXPECT_TRUE(modals.titles.empty());
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "No grant information included.");
    EXPECT_EQ(f.prompt.shown[1].text, "No prices recorded.");
    EXPECT_EQ(f.prompt.shown[1].style, 48);
}

TEST(GrantCommands, NewAndCancelLeaveTheAccountAsItWas) {
    Commands f;
    // A copy taken before the command, so that the comparison covers every stored record and not
    // just their number.
    const auto chain = f.Chain();
    ScriptedModals modals;
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(ModeOf(d), ModeNew);
        testing::Press(d, FormButton::Cancel);
    });
    f.commands.GrantNew();
    EXPECT_TRUE(f.session.forms.FormCancelled);
    EXPECT_EQ(f.Chain(), chain);
    // The main window is updated once even though the user cancelled.
    EXPECT_EQ(f.view.statuses, std::vector<int>{2});
}

TEST(GrantCommands, ViewGrantStatusListsTheGrants) {
    Commands f;
    f.Grant(Date(1, 1, 2019));
    ScriptedModals modals;
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(ModeOf(d), ModeSelect);
        // Checked inside the callback, because the list can be visible only while the window is
        // open.
        EXPECT_TRUE(d.findChild<QWidget*>("SelectGrant")->isVisible());
        testing::Press(d, FormButton::Exit);
    });
    f.commands.ViewGrantStatus();
    EXPECT_TRUE(modals.Done());
}

TEST(RecordPriceCommands, AddModifyAndDeleteThroughTheWindow) {
    Commands f;
    f.selection().Date = Date(4, 1, 2021);
    ScriptedModals modals;
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Record Price");
        testing::Type(d, "SalePrice", "12.3456");
        testing::Press(d, FormButton::Add);
    });
    f.commands.RecordPriceAdd();
    ASSERT_EQ(f.ChainKinds(), std::vector<std::int16_t>{TransKind::Price});
    // The record number identifies the price in the next window. It can be read only after the
    // add, which is why the callbacks are queued one command at a time.
    const std::int32_t r = f.ChainRecords().front();

    f.dateFound = Date(1, 1, 2000);  // the first price after the date
    modals.Then([&](QDialog& d) {
        // The only price is later than the date found, so the search has to fall forward to it and
        // not report that there is none.
        EXPECT_EQ(f.work().CurRecordNo, r);
        EXPECT_EQ(testing::BoxOf(d, "SalePrice")->text(), "12.3456");
        testing::Type(d, "SalePrice", "13");
        testing::Press(d, FormButton::Accept);
    });
    f.commands.RecordPriceModify();
    EXPECT_EQ(f.Chain().front().MarketPrice, testing::Money(13));

    modals.Then([&](QDialog& d) { testing::Press(d, FormButton::Delete); });
    f.commands.RecordPriceDelete();
    EXPECT_TRUE(f.ChainKinds().empty());
    EXPECT_TRUE(modals.Done());
    // One update for each of the three commands.
    EXPECT_EQ(f.view.statuses, (std::vector<int>{2, 2, 2}));
    EXPECT_TRUE(f.Consistent());
}

TEST(ViewInForceCommands, MessagesWhenNothingIsInForceElseTheRecordInForce) {
    Commands f;
    ScriptedModals modals;
    // At this point the account is empty, so both commands answer with a message and neither opens
    // a window.
    f.prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    f.commands.ViewTaxInfo();
    f.commands.ViewBrokerInfo();
    EXPECT_TRUE(modals.titles.empty());
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "No tax information included.");
    EXPECT_EQ(f.prompt.shown[0].style, 48);
    EXPECT_EQ(f.prompt.shown[1].text, "No broker information included.");
    EXPECT_EQ(f.prompt.shown[1].style, 48);

    f.Tax(Date(1, 1, 2020));
    f.Add(TransKind::Broker, Date(1, 1, 2020));
    f.Tax(Date(1, 1, 2023));  // after the date shown: not in force
    // Lies between the two tax records, so the one of 2020 is in force and the one of 2023 is not
    // yet.
    f.selection().Date = Date(6, 1, 2021);
    // Viewing opens a window on a record that need not be the current one, so the value from
    // before is kept for comparison.
    const std::int16_t current = f.account().CurrentTrans;
    std::vector<QString> shown;
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(ModeOf(d), ModeSelect);
        shown.push_back(d.findChild<QLabel*>("EventDateLab")->text());
        testing::Press(d, FormButton::Exit);
    });
    modals.Then([&](QDialog& d) {
        shown.push_back(d.findChild<QLabel*>("BrEventDateLab")->text());
        testing::Press(d, FormButton::Exit);
    });
    f.commands.ViewTaxInfo();
    f.commands.ViewBrokerInfo();
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(shown, (std::vector<QString>{"1/01/2020", "01/01/2020"}));
    EXPECT_EQ(f.account().CurrentTrans, current) << "viewing moves nothing";
}

TEST(TaxBrokerCommands, AddModifyAndDeleteReachTheirWindows) {
    Commands f;
    const std::int16_t tax = f.Tax(Date(1, 1, 2020));
    const std::int16_t broker = f.Add(TransKind::Broker, Date(1, 1, 2020));
    // Cleared so that the commands must find their records by the date and cannot simply take the
    // current one.
    f.account().CurrentTrans = 0;
    f.dateFound = Date(3, 1, 2020);
    ScriptedModals modals;
    // The three callbacks stand in the order of the commands further down: tax Modify, broker
    // Delete, broker Add.
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Tax Information");
        EXPECT_EQ(ModeOf(d), ModeModify);
        testing::Type(d, "FedWith", "30");
        testing::Press(d, FormButton::Accept);
    });
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Broker Information");
        EXPECT_EQ(ModeOf(d), ModeDelete);
        testing::Press(d, FormButton::Delete);
    });
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(ModeOf(d), ModeNew);
        testing::Press(d, FormButton::Cancel);
    });
    f.commands.TaxModify();
    f.commands.BrokerDelete();
    f.commands.BrokerAdd();
    EXPECT_TRUE(modals.Done());
    EXPECT_FLOAT_EQ(f.T(tax).FedWithheld, 0.3f);
    // Only the tax record remains: the broker was deleted, and the cancelled Add stored no new
    // one.
    EXPECT_EQ(f.ChainKinds(), std::vector<std::int16_t>{TransKind::Tax});
    // Modify and Delete each asked for a date; Add did not.
    EXPECT_EQ(f.dateFinds, 2);
    (void)broker;
    // Nothing of the kind: its message and no window.
    f.prompt.Answering(Answer::Ok);
    f.commands.BrokerModify();
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "No broker information included.");
}

// Each kind opened in Modify and accepted as it stands stores exactly what it
// held: amounts of three and four decimals, rates and numbers of the vesting
// schedule that no short text shows exactly. The windows show every amount
// as stored, and vestora-cli's listing too.
TEST(ModifyCommands, AcceptingUnchangedKeepsEveryRecordAsItWas) {
    Commands f;
    Transaction grant;
    grant.Kind = TransKind::Grant;
    grant.Description = "Grant";
    grant.TransDate = grant.GrantDate = Date(1, 1, 2020);
    grant.FinalExerciseDate = Date(1, 1, 2030);
    grant.Quantity = 1000;
    grant.OptionPrice = Money(1.2345);
    // One third has no exact decimal text. If Accept read the shown text back into a box nobody
    // had touched, the stored bits would change and the byte comparison at the end would fail.
    grant.InitialWait = 1.0f / 3;
    grant.InitialPercent = 0.123456789f;
    grant.VestingRate = 1.0f / 7;
    grant.VestingPeriod = 12;
    ASSERT_GT(AddTransaction(f.session, grant), 0);
    Transaction tax;
    tax.Kind = TransKind::Tax;
    tax.TransDate = Date(2, 1, 2020);
    tax.FedWithheld = 0.28f;
    tax.StateWithheld = 1.0f / 7;
    // Both estimates are above their withheld rates, 0.333 over 0.28 and 1/6 over 1/7. Accept
    // therefore has no reason to ask about a lower estimate, and the prompt list can stay empty.
    tax.FedEstimated = 0.333333343f;
    tax.StateEstimated = 1.0f / 6;
    ASSERT_GT(AddTransaction(f.session, tax), 0);
    Transaction broker;
    broker.Kind = TransKind::Broker;
    broker.TransDate = Date(3, 1, 2020);
    broker.BrokerName = "Broker";
    broker.BrokerFlat = Money(12.3456);
    broker.BrokerPerShare = 1.0f / 70;
    ASSERT_GT(AddTransaction(f.session, broker), 0);
    Transaction split;
    split.Kind = TransKind::Split;
    split.TransDate = Date(4, 1, 2020);
    split.SplitBefore = 3;
    split.SplitAfter = 7;
    ASSERT_GT(AddTransaction(f.session, split), 0);
    ASSERT_GT(f.Price(Date(5, 1, 2020), 11.8879), 0);
    Transaction exercise;
    exercise.Kind = TransKind::Exercise;
    // Refers to the grant added first, so that one has to be stored before the exercise.
    exercise.GrantNo = 1;
    exercise.TransDate = Date(6, 1, 2021);
    exercise.MarketPrice = Money(12.3456);
    exercise.FairMarketValue = Money(11.888);
    exercise.NumExercised = 100;
    exercise.NumKept = 40;
    const std::int16_t exercised = AddTransaction(f.session, exercise);
    ASSERT_GT(exercised, 0);
    // Taken once all six records are stored, so that it differs from the later bytes only if one
    // of the windows changed something.
    const testing::Bytes before = f.RecordBytes();

    ScriptedModals modals;
    // The amount boxes by name, with the text each must show. The callback below tests for those a
    // window has, so one callback serves all five kinds, including those with none of these boxes.
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"OptPrice", "1.2345"}, {"BrFlatRate", "12.3456"}, {"SalePrice", "11.8879"}};
    for (int i = 0; i < 5; ++i)
        modals.Then([&](QDialog& d) {
            for (const auto& [box, text] : shown) {
                if (QLineEdit* b = d.findChild<QLineEdit*>(QString::fromStdString(box))) {
                    EXPECT_EQ(b->text().toStdString(), text) << box;
                }
            }
            testing::Press(d, FormButton::Accept);
        });
    // Later than the grant, tax, broker, split and price records, so each command finds the single
    // record of its kind.
    f.dateFound = Date(6, 1, 2021);
    f.commands.GrantModify();
    f.commands.TaxModify();
    f.commands.BrokerModify();
    f.commands.SplitModify();
    f.commands.RecordPriceModify();
    // The exercise window has a SalePrice box as well, but with 12.3456 instead of the price
    // record's 11.8879. It therefore gets its own callback, queued after the five shared ones have
    // been used.
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("SalePrice")->text(), "12.3456");
        EXPECT_EQ(d.findChild<QLineEdit*>("FMV")->text(), "11.888");
        testing::Press(d, FormButton::Accept);
    });
    // Opened directly with the slot and record number, since no date search is wanted here.
    windows::ShowOptExercise(f.session, nullptr, ModeModify, FoundTransaction{exercised, f.T(exercised).RecordNo});
    EXPECT_TRUE(modals.Done());
    EXPECT_TRUE(f.prompt.shown.empty());
    // Compares the raw records, so even a change in the last bit of a rate is noticed, which a
    // comparison of displayed texts would miss.
    EXPECT_EQ(f.RecordBytes(), before);

    // The listing prints each amount as stored.
    const std::vector<FieldText> listed = RecordFieldTexts(f.T(exercised));
    // The listing has to show 11.888 with its three decimals, neither rounded to two nor padded to
    // four.
    EXPECT_NE(std::find(listed.begin(), listed.end(), FieldText{"fmv", "11.888"}), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), FieldText{"sale_price", "12.3456"}), listed.end());
}

TEST(SplitCommands, TheRecheckFollowsEveryCompletedChangeOnly) {
    Commands f;
    std::vector<int> rechecks;  // ChangeKind at each re-check
    std::vector<int> modes;     // and the command's mode
    f.commands.SetRecheck([&](Session& s, QWidget*, int mode, const Account*) {
        // Read at the moment of the call, because the next window may set ChangeKind anew.
        rechecks.push_back(s.forms.ChangeKind);
        modes.push_back(mode);
    });
    ScriptedModals modals;
    auto choose = [](QDialog& d, int option) {
        QAbstractButton* b = d.findChild<QButtonGroup*>("Splits")->button(option);
        // The click lands near the left edge, because a Qt radio button reacts only over its
        // indicator and label, and the middle of a wide button can miss both.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    };
    modals.Then([&](QDialog& d) {
        testing::Type(d, "SplitDate", "6/1/2021");
        choose(d, 2);
        testing::Press(d, FormButton::Add);
    });
    // Answers the second SplitAdd, which is cancelled: it must add neither a record nor a
    // re-check.
    modals.Then([](QDialog& d) { testing::Press(d, FormButton::Cancel); });
    modals.Then([&](QDialog& d) {
        choose(d, 0);
        testing::Press(d, FormButton::Accept);
    });
    modals.Then([](QDialog& d) { testing::Press(d, FormButton::Delete); });
    f.commands.SplitAdd();
    EXPECT_EQ(rechecks, std::vector<int>{2}) << "Add: ChangeKind 2";
    f.commands.SplitAdd();
    EXPECT_EQ(rechecks.size(), 1u) << "a cancelled window re-checks nothing";
    // Lies after the split of June 1, 2021, so both Modify and Delete find it.
    f.dateFound = Date(7, 1, 2021);
    f.commands.SplitModify();
    f.commands.SplitDelete();
    EXPECT_TRUE(modals.Done());
    // Three entries for four commands, since the cancelled Add left none: 2 from Add, then 1 from
    // Modify and 0 from Delete.
    EXPECT_EQ(rechecks, (std::vector<int>{2, 1, 0})) << "Modify and Delete keep the window's own";
    EXPECT_EQ(modes, (std::vector<int>{ModeNew, ModeModify, ModeDelete})) << "a Delete re-checks as one";
    // The one split added was deleted again, so an entry left here would have come from the
    // cancelled window.
    EXPECT_TRUE(f.ChainKinds().empty());
}

}  // namespace
}  // namespace vestora
