#include "support/work_file_fixture.h"

#include "app/transaction_commands.h"

#include "support/account_builder.h"
#include "support/form_driver.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Date;
using testing::ScriptedModals;
using testing::WorkFileFixture;

struct CountingView : NoMainView {
    void ShowStatus(int mode) override { statuses.push_back(mode); }
    std::vector<int> statuses;
};

struct Commands : WorkFileFixture {
    Commands() : commands(session, nullptr) {
        session.SetView(&view);
        commands.SetDateFind([this](Session& s, QWidget*) {
            ++dateFinds;
            if (!dateFindOk) return false;
            SetSelectedDate(s.account, dateFound);
            return true;
        });
    }
    ~Commands() { session.SetView(nullptr); }
    CountingView view;
    app::TransactionCommands commands;
    int dateFinds = 0;
    bool dateFindOk = true;
    DateSerial dateFound = 0;
};

// One of every kind, and records that share a date.
struct EveryKind : Commands {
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
        TransactionFields fields = T(grant);
        fields.VestingPeriod = 12;
        ASSERT_TRUE(ModifyTransaction(session, grant, fields));
    }
};

TEST(BrowseTransactionsCommand, FromFirstToLastAndBackShowingTheWindowsThatExist) {
    EveryKind f;
    std::vector<std::int32_t> windowed;
    for (const StoredTransaction& s : f.Chain())
        if (s.Kind == TransKind::Grant || s.Kind == TransKind::Price || s.Kind == TransKind::Exercise)
            windowed.push_back(s.RecordNo);
    ASSERT_EQ(windowed.size(), 5u);
    ASSERT_EQ(f.ChainKinds().size(), 8u);
    f.account().CurrentTrans = f.DateList().back();
    const std::int16_t currentBefore = f.account().CurrentTrans;
    const std::int32_t recordBefore = f.work().CurRecordNo;

    ScriptedModals modals;
    std::vector<std::int32_t> shown;
    std::vector<std::string> titles;
    auto step = [&](int button, bool expectMessage = false) {
        return [&, button, expectMessage](QDialog& d) {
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
    modals.Then(step(FormButton::Next)).Then(step(FormButton::Next)).Then(step(FormButton::Next));
    modals.Then(step(FormButton::Next));
    modals.Then(step(FormButton::Next, true));  // the last: "No next", then Prev
    modals.Then(step(FormButton::Prev)).Then(step(FormButton::Prev)).Then(step(FormButton::Prev));
    modals.Then(step(FormButton::Prev, true));  // the first: "No previous", then Exit
    f.commands.BrowseTransactions();
    EXPECT_TRUE(modals.Done());

    const std::vector<std::int32_t> expected = {windowed[0], windowed[1], windowed[2], windowed[3], windowed[4],
                                                windowed[3], windowed[2], windowed[1], windowed[0]};
    EXPECT_EQ(shown, expected);
    const std::vector<std::string> expectedTitles = {"Record Price",      "Option Conditions", "Exercise Options",
                                                     "Record Price",      "Option Conditions", "Record Price",
                                                     "Exercise Options",  "Option Conditions", "Record Price"};
    EXPECT_EQ(titles, expectedTitles);
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "No next transaction of this type.");
    EXPECT_EQ(f.prompt.shown[1].text, "No previous transaction of this type.");
    EXPECT_EQ(f.account().CurrentTrans, currentBefore);
    EXPECT_EQ(f.work().CurRecordNo, recordBefore);
    EXPECT_EQ(f.view.statuses.size(), 9u);  // the main window after every window
}

TEST(BrowseTransactionsCommand, TheWindowsShowTheRecordSteppedTo) {
    EveryKind f;
    ScriptedModals modals;
    std::vector<QString> dates;
    auto look = [&](QDialog& d) {
        auto* grant = d.findChild<QLabel*>("DateGrantedLab");
        auto* price = d.findChild<QLabel*>("ExerDateLab");
        dates.push_back(grant ? grant->text() : price->text());
    };
    modals.Then([&](QDialog& d) { look(d); testing::Press(d, FormButton::Next); });
    modals.Then([&](QDialog& d) { look(d); testing::Press(d, FormButton::Next); });
    modals.Then([&](QDialog& d) { look(d); testing::Press(d, FormButton::Exit); });
    f.commands.BrowseTransactions();
    EXPECT_EQ(dates, (std::vector<QString>{"01/01/2020", "01/01/2020", "04/01/2020"}));
    EXPECT_TRUE(f.session.forms.BrowseExited);
}

TEST(BrowseTransactionsCommand, NothingToShowEndsAtOnce) {
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty account" : "only kinds without a window");
        Commands f;
        if (!empty) {
            f.Tax(Date(1, 1, 2020));
            f.Add(TransKind::Broker, Date(2, 1, 2020));
        }
        ScriptedModals modals;
        f.commands.BrowseTransactions();
        EXPECT_TRUE(modals.titles.empty());
        EXPECT_TRUE(f.prompt.shown.empty());
    }
}

// A grant whose every box passes the checks of Accept.
std::int16_t FullGrant(WorkFileFixture& f, DateSerial date) {
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = t.GrantDate = date;
    t.FinalExerciseDate = date + 3650;
    t.Description = "Grant";
    t.Quantity = 1000;
    t.OptionPrice = testing::Money(4);
    t.InitialWait = 12;
    t.InitialPercent = 0.25f;
    t.VestingRate = 0.25f;
    t.VestingPeriod = 12;
    return AddTransaction(f.session, t);
}

TEST(GrantCommands, ModifyAsksForADateThenOpensTheGrantFound) {
    Commands f;
    FullGrant(f, Date(1, 1, 2019));
    const std::int16_t later = FullGrant(f, Date(1, 1, 2021));
    f.account().CurrentTrans = 0;
    f.dateFound = Date(6, 1, 2022);
    ScriptedModals modals;
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Option Conditions");
        EXPECT_EQ(f.session.forms.FormMode, ModeModify);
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
        f.commands.RecordPriceModify();
        EXPECT_EQ(f.dateFinds, 2);
        EXPECT_TRUE(modals.titles.empty());
        EXPECT_TRUE(f.prompt.shown.empty());
    }
    Commands f;
    ScriptedModals modals;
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
    const auto chain = f.Chain();
    ScriptedModals modals;
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(f.session.forms.FormMode, ModeNew);
        testing::Press(d, FormButton::Cancel);
    });
    f.commands.GrantNew();
    EXPECT_TRUE(f.session.forms.FormCancelled);
    EXPECT_EQ(f.Chain(), chain);
    EXPECT_EQ(f.view.statuses, std::vector<int>{2});
}

TEST(GrantCommands, ViewGrantStatusListsTheGrants) {
    Commands f;
    f.Grant(Date(1, 1, 2019));
    ScriptedModals modals;
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(f.session.forms.FormMode, ModeSelect);
        EXPECT_TRUE(d.findChild<QWidget*>("SelectGrant")->isVisible());
        testing::Press(d, FormButton::Exit);
    });
    f.commands.ViewGrantStatus();
    EXPECT_TRUE(modals.Done());
}

TEST(RecordPriceCommands, AddModifyAndDeleteThroughTheWindow) {
    Commands f;
    SetSelectedDate(f.account(), Date(4, 1, 2021));
    ScriptedModals modals;
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Record Price");
        testing::Type(d, "SalePrice", "12.3456");
        testing::Press(d, FormButton::Add);
    });
    f.commands.RecordPriceAdd();
    ASSERT_EQ(f.ChainKinds(), std::vector<std::int16_t>{TransKind::Price});
    const std::int32_t r = f.ChainRecords().front();

    f.dateFound = Date(1, 1, 2000);  // the first price after the date
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(f.work().CurRecordNo, r);
        EXPECT_EQ(testing::BoxOf(d, "SalePrice")->text(), "12.346");
        testing::Type(d, "SalePrice", "13");
        testing::Press(d, FormButton::Accept);
    });
    f.commands.RecordPriceModify();
    EXPECT_EQ(f.Chain().front().MarketPrice, testing::Money(13));

    modals.Then([&](QDialog& d) { testing::Press(d, FormButton::Delete); });
    f.commands.RecordPriceDelete();
    EXPECT_TRUE(f.ChainKinds().empty());
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(f.view.statuses, (std::vector<int>{2, 2, 2}));
    EXPECT_TRUE(f.Consistent());
}

}  // namespace
}  // namespace vestora
