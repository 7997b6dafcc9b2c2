// The New command through the main window: the grant, broker and tax windows
// in turn, and a person's first session from New to the account reopened.
// The calculations first: Qt's "slots" keyword would clash with their fields.
#include "calc/returns.h"
#include "calc/vesting.h"

#include "windows/opt_main.h"

#include "app/startup.h"
#include "forms/tax_info.h"
#include "forms/main_figures.h"
#include "session.h"
#include "storage/account_file.h"
#include "support/account_builder.h"
#include "support/file_dialog_runner.h"
#include "support/form_driver.h"
#include "support/map_settings.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "widgets/price_box.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Date;
using testing::MapSettings;
using testing::Money;
using testing::Press;
using testing::ScriptedModals;
using testing::Type;

using Settings = testing::MapSettings;

// Each test gets its own session, temporary folder and loaded, active window. The destructor is
// part of every test: an answer scripted into prompt but never asked for makes it fail.
struct MainWindow : ::testing::Test {
    MainWindow() : session(prompt) {
        // The day is fixed before the window exists, so the date the window opens on is the same
        // on every run. It lies after the end of FillGrant's 12 month wait, 1/15/2025.
        session.SetToday(Date(12, 24, 2026));
        // Both folders point into the temporary directory before the window is built, so neither
        // the work file nor a file dialog starts in the user's own folders.
        session.startup.StartDir = dir.path().string();
        session.work.WorkFileDir = dir.path().string();
        window = std::make_unique<windows::OptMain>(session, settings, commands);
        window->Load();
        testing::ShowActive(*window);
    }
    ~MainWindow() override {
        // The window goes first, so a message it raises while closing is still counted by the
        // ScriptDone check that follows.
        window.reset();
        EXPECT_TRUE(prompt.ScriptDone());
    }
    // Runs a menu command by its object name. A disabled QAction ignores trigger(), so the enabled
    // check turns a command that would silently do nothing into a failure. The ASSERT macros leave
    // only this function; the calling test goes on.
    void Trigger(const char* action) {
        QAction* a = window->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    QString TextOf(const char* name) { return window->findChild<QLabel*>(name)->text(); }

    // The figures the core gives for the window's selection, date and price.
    void ExpectCoreFigures() {
        Account& a = session.account;
        const Selection& sel = session.selection;
        // A selected grant of -1 means all grants, which gives the range 1 to GrantCount. With
        // grant 3 selected, both ends are 3.
        const int first = sel.Grant == -1 ? 1 : sel.Grant;
        const int last = sel.Grant == -1 ? a.GrantCount() : sel.Grant;
        const std::int32_t count = ExercisableShares(a, first, last, sel.Date);
        const Returns r = RefreshReturns(a, first, last, sel.Price, sel.Date);
        auto text = [](Currency c) { return QString::fromStdString(FormatAmount(c)); };
        EXPECT_EQ(TextOf("NumExercisable"), QString::number(count));
        EXPECT_EQ(TextOf("GrossReturn"), text(r.GrossReturn));
        EXPECT_EQ(TextOf("TotalWith"), text(r.TotalWithholding));
        // Without tax estimates the additional tax label must be blank, not a zero amount.
        EXPECT_EQ(TextOf("AddTax"), a.HasEstimates ? text(r.AdditionalTax) : QString());
        EXPECT_EQ(TextOf("NetReturn"), text(r.NetReturn));
        // Guards the comparisons above: an empty label would otherwise match an empty text from
        // the core.
        EXPECT_NE(TextOf("GrossReturn"), "");
    }

    // Members are destroyed in reverse order, so the folder outlives the session and window that
    // keep files in it. Anything added here that the window refers to must be declared before the
    // window.
    testing::TempDir dir;
    testing::ScriptedPrompt prompt;
    Session session;
    MapSettings settings;
    // The program's commands, which outlive the window.
    app::MainCommands commands{session};
    std::unique_ptr<windows::OptMain> window;
};

// Answers the first window of New. The wording and values are reused by the tests below, which
// expect the price of 10 to come back as "10.00" and the grant date as the broker window's
// proposed date.
void FillGrant(QDialog& d) {
    ASSERT_EQ(d.windowTitle(), "Option Conditions");
    Type(d, "Description", "Hire grant");
    Type(d, "DateGranted", "1/15/2024");
    Type(d, "DropDead", "1/15/2034");
    Type(d, "NumOpt", "1000");
    Type(d, "OptPrice", "10");
    Type(d, "InitVestWait", "12");
    Type(d, "InitVestPercent", "25");
    Type(d, "VestSchedPercent", "25");
    Type(d, "VestSchedPeriod", "12");
    Press(d, FormButton::Add);
}

// Clicks 6 pixels from the left edge at half height, where a radio button draws its mark. The
// centre of a button much wider than its caption can lie outside the area that takes clicks.
void Choose(QDialog& d, int option) {
    QAbstractButton* b = d.findChild<QButtonGroup*>("Splits")->button(option);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// The name typed into the file dialog and accepted, as a person does.
void Name(QDialog& d, const std::string& path) {
    // The cast is unchecked, so this step may be queued only for a command whose next window is a
    // file dialog.
    auto& dialog = static_cast<QFileDialog&>(d);
    QLineEdit* box = testing::FileDialogRunner::NameBox(dialog);
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->clear();
    QTest::keyClicks(box, QString::fromStdString(path));
    testing::FileDialogRunner::AcceptButton(dialog)->click();
}

TEST_F(MainWindow, AFirstSessionFromNewToTheAccountReopened) {
    EXPECT_EQ(window->windowTitle(), "Vestora");
    // Steps are queued before the command is triggered, because Trigger does not return until the
    // windows it opened have closed. They are used in the order queued.
    ScriptedModals modals;
    modals.Then(FillGrant);
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Broker Information");
        EXPECT_EQ(testing::BoxOf(d, "BrEventDate")->text(), "01/15/2024") << "the grant's date";
        Type(d, "BrokerName", "Acme Brokers");
        Type(d, "BrFlatRate", "19.95");
        Type(d, "BrComm", ".02");
        Press(d, FormButton::Add);
    });
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Tax Information");
        Type(d, "FedWith", "28");
        Type(d, "StateWith", "5");
        // The estimated rates are typed after this button is pressed. They are what later makes
        // HasEstimates true, so the last figures check compares a real additional tax.
        Press(d, kEstTaxesButton);
        Type(d, "FedWithEst", "31");
        Type(d, "StateWithEst", "6");
        Press(d, FormButton::Add);
    });
    Trigger("FileNew");
    EXPECT_TRUE(modals.Done());
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(window->windowTitle(), "Vestora - (untitled)");
    EXPECT_EQ(window->findChild<QGroupBox*>("DateFrame")->title(), "TODAY'S DATE");
    // The price box starts from the option price typed in the grant window.
    EXPECT_EQ(window->findChild<QLineEdit*>("CurrPrice")->text(), "10.00");
    EXPECT_TRUE(window->findChild<QAction*>("FileSave")->isEnabled());
    EXPECT_EQ(session.account.GrantCount(), 1);
    ExpectCoreFigures();

    // A 3 for 2 split, then Save As.
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Stock Splits");
        Type(d, "SplitDate", "6/1/2025");
        Choose(d, 2);
        Press(d, FormButton::Add);
    });
    Trigger("TransactSplitAdd");
    EXPECT_TRUE(modals.Done());
    ExpectCoreFigures();
    const std::string path = (dir.path() / "first.kvt").string();
    modals.Then([&](QDialog& d) { Name(d, path); });
    Trigger("FileSaveAs");
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(window->windowTitle(), "Vestora - first.kvt");

    // Reopened: the same records and the core's figures.
    modals.Then([&](QDialog& d) { Name(d, path); });
    Trigger("FileOpen");
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(window->windowTitle(), "Vestora - first.kvt");
    const Account& a = session.account;
    ASSERT_EQ(a.GrantCount(), 1);
    std::vector<std::int16_t> kinds;
    // Follows the links by date from the first record; slot 0 ends the chain. New entered grant,
    // broker, tax, so they come out reversed, and the split of 6/1/2025 follows them.
    for (std::int16_t slot = a.FirstTrans; slot != 0; slot = a.Transactions[slot].NextByDate)
        kinds.push_back(a.Transactions[slot].Kind);
    // Records of one date stand before those entered earlier on it.
    EXPECT_EQ(kinds, (std::vector<std::int16_t>{TransKind::Tax, TransKind::Broker, TransKind::Grant, TransKind::Split}));
    // Rates are typed as percentages and stored as fractions: 31 becomes 0.31.
    const Transaction& tax = a.Transactions[a.CurTaxTrans];
    EXPECT_FLOAT_EQ(tax.FedEstimated, 0.31f);
    EXPECT_FLOAT_EQ(tax.StateEstimated, 0.06f);
    EXPECT_TRUE(a.HasEstimates);
    EXPECT_EQ(a.Transactions[a.CurBrokerTrans].BrokerFlat, Money(19.95));
    ExpectCoreFigures();
    EXPECT_TRUE(prompt.shown.empty());
}

// Cancelling the first window ends the whole command, so only one title is recorded. The window
// must then look as it did before New: plain title, no Save, a disabled price box and blank
// figures.
TEST_F(MainWindow, NewCancelledAtTheGrantWindowLeavesNoAccount) {
    ScriptedModals modals;
    modals.Then([](QDialog& d) { Press(d, FormButton::Cancel); });
    Trigger("FileNew");
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(modals.titles, std::vector<std::string>{"Option Conditions"});
    EXPECT_EQ(window->windowTitle(), "Vestora");
    EXPECT_FALSE(session.startup.AccountUntitled);
    EXPECT_FALSE(WorkFileUsable(session.work));
    EXPECT_FALSE(window->findChild<QAction*>("FileSave")->isVisible());
    EXPECT_FALSE(window->findChild<QLineEdit*>("CurrPrice")->isEnabled());
    EXPECT_EQ(TextOf("GrossReturn"), "");
}

// Only the grant window is essential to New. The broker window is left by its Cancel button and
// the tax window by Escape, so both ways out are covered, and the tax window must still follow a
// cancelled broker window.
TEST_F(MainWindow, NewWithTheBrokerAndTaxWindowsCancelledKeepsTheGrant) {
    ScriptedModals modals;
    modals.Then(FillGrant);
    modals.Then([](QDialog& d) { Press(d, FormButton::Cancel); });
    modals.Then([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    Trigger("FileNew");
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(modals.titles, (std::vector<std::string>{"Option Conditions", "Broker Information", "Tax Information"}));
    EXPECT_EQ(window->windowTitle(), "Vestora - (untitled)");
    // Slot 0 means that there is no such record.
    EXPECT_EQ(session.account.CurTaxTrans, 0);
    EXPECT_EQ(session.account.CurBrokerTrans, 0);
    EXPECT_TRUE(session.startup.AccountUntitled);
    ExpectCoreFigures();
}

}  // namespace
}  // namespace vestora
