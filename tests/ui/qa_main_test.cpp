// QAMain offscreen, with its real widgets, the scripted prompt and the
// scripted modal runner: the lists, the buttons' states, and statements that
// open their windows through the same commands as the menu-and-button window.
#include "windows/qa_main.h"

#include "forms/qa_main.h"
#include "help/help.h"
#include "help/help_popup.h"
#include "help/help_system.h"
#include "help/help_window.h"
#include "session.h"
#include "startup_rules.h"
#include "storage/account_io.h"
#include "storage/record_edits.h"
#include "storage/sample_file.h"
#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "ui/dialog_script.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace vestora {
namespace {

using testing::Date;
using testing::ScriptedModals;

class MapSettings : public SettingsStore {
public:
    std::optional<std::string> ReadText(const std::string& key) override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void WriteText(const std::string& key, const std::string& value) override { values[key] = value; }
    std::map<std::string, std::string> values;
};

// The sample account: one grant and a tax record, no broker record, written
// through the record operations as the program writes an account.
void WriteSampleAccount(const std::string& folder, const std::string& workDir) {
    testing::ScriptedPrompt quiet;
    Session writer(quiet);
    writer.SetToday(Date(6, 1, 1996));
    writer.work.WorkFileDir = workDir;
    ASSERT_TRUE(NewAccount(writer));
    Transaction grant;
    grant.Kind = TransKind::Grant;
    grant.TransDate = grant.GrantDate = Date(1, 15, 1993);
    grant.FinalExerciseDate = Date(1, 15, 2003);
    grant.Quantity = 1000;
    grant.OptionPrice = testing::Money(10);
    grant.Description = "Hire grant";
    grant.GrantNo = 1;
    grant.InitialPercent = 0.25f;
    grant.InitialWait = 12;
    grant.VestingRate = 0.25f;
    grant.VestingPeriod = 12;
    ASSERT_GT(AddTransaction(writer, grant), 0);
    Transaction tax;
    tax.Kind = TransKind::Tax;
    tax.TransDate = Date(1, 1, 1994);
    tax.FedWithheld = 28;
    tax.StateWithheld = 5;
    ASSERT_GT(AddTransaction(writer, tax), 0);
    ASSERT_TRUE(WriteAccount(writer, folder + "/" + kSampleFileName));
}

struct QAMainFixture : ::testing::Test {
    QAMainFixture() : session(prompt) {
        session.SetToday(Date(6, 1, 1996));
        session.work.WorkFileDir = workDir.path().string();
        session.startup.StartDir = startDir.path().string();
        window = std::make_unique<windows::QAMain>(session, settings);
        // The switch never starts a program from here.
        window->SetProcessStarter([](const QString&, const QStringList&, const QString&, QString& error) {
            ADD_FAILURE() << "a process was started";
            error = QStringLiteral("not in a test");
            return false;
        });
        window->Load();
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~QAMainFixture() override {
        // Closing an unchanged account asks nothing.
        window.reset();
        EXPECT_TRUE(prompt.ScriptDone());
    }

    template <typename T = QWidget>
    T* Find(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QListWidget* List() { return Find<QListWidget>("QAChoices"); }
    QAbstractButton* Button(int id) { return window->findChild<QButtonGroup*>("Button")->button(id); }


    QListWidgetItem* ItemOf(const std::string& text) {
        const auto found = List()->findItems(QString::fromStdString(text), Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << text;
        return found.isEmpty() ? nullptr : found.front();
    }
    void Click(const std::string& text) {
        QListWidgetItem* item = ItemOf(text);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(item).center());
    }
    void DoIt() { QTest::mouseClick(Button(0), Qt::LeftButton); }
    void Run(const std::string& text) {
        Click(text);
        DoIt();
    }

    // The sample account, written where the sample statement looks first.
    void OpenSample() {
        WriteSampleAccount(startDir.path().string(), sampleWorkDir.path().string());
        Run(" Examine the data in the Sample stock option account.");
        ASSERT_TRUE(session.startup.AccountOpen);
    }

    // The list state with an entry chosen.
    void ExpectListStateWith(const std::string& statement) {
        EXPECT_TRUE(List()->isVisible());
        EXPECT_EQ(Button(0)->text(), "&Do It");
        ASSERT_NE(List()->currentItem(), nullptr);
        EXPECT_EQ(List()->currentItem()->text().toStdString(), statement);
        EXPECT_EQ(StatementText(window->ChosenStatement(), false), statement);
    }
    void ExpectListState() {
        EXPECT_TRUE(List()->isVisible());
        EXPECT_TRUE(Find("QAGenLabel")->isVisible());
        EXPECT_EQ(Button(0)->text(), "&Do It");
        EXPECT_TRUE(Button(1)->isVisible());
        EXPECT_FALSE(Button(3)->isVisible());
        EXPECT_TRUE(Button(2)->isEnabled());
        EXPECT_EQ(window->ChosenStatement(), kNoStatement);
    }

    testing::TempDir workDir;
    testing::TempDir startDir;
    testing::TempDir sampleWorkDir;
    testing::ScriptedPrompt prompt;
    Session session;
    MapSettings settings;
    std::unique_ptr<windows::QAMain> window;
};

TEST_F(QAMainFixture, LoadsWithTheShortListTodayAndItsButtons) {
    EXPECT_EQ(window->objectName(), "QAMain");
    EXPECT_EQ(window->windowTitle(), "Vestora");
    EXPECT_EQ(&session.view(), static_cast<MainView*>(window.get()));
    EXPECT_EQ(Find<QLabel>("DateDisplayed")->text(), "Today's Date: Saturday, 01 June 1996");
    EXPECT_EQ(Find<QLabel>("QAGenLabel")->text(), "I want to:");
    ASSERT_EQ(List()->count(), 14);
    EXPECT_EQ(List()->item(0)->text(), " Examine the data in the Sample stock option account.");
    EXPECT_FALSE(window->FullListShown());
    for (int row = 0; row < List()->count(); ++row) {
        const int n = List()->item(row)->data(Qt::UserRole).toInt();
        EXPECT_EQ(List()->item(row)->text().toStdString(), StatementText(n, false));
        if (row > 0) {
            EXPECT_LT(List()->item(row - 1)->text(), List()->item(row)->text());
        }
    }
    const char* captions[] = {"&Do It", "&Exit", "&Help", "&Cancel"};
    for (int id = 0; id < 4; ++id) EXPECT_EQ(Button(id)->text(), captions[id]);
    ExpectListState();
    EXPECT_FALSE(Find("ReturnFrame")->isVisible());
    EXPECT_FALSE(Find("QAText")->isVisible());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(QAMainFixture, DoItWithNothingChosenAsksForAnEntry) {
    prompt.Answering(Answer::Ok);
    DoIt();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "You must first select from the list of actions.");
    EXPECT_EQ(prompt.shown[0].style, 64);
    ExpectListState();
    EXPECT_TRUE(List()->hasFocus());
}

TEST_F(QAMainFixture, TheSampleOpensTheFullListAndDoItAfterwardsDoesNothing) {
    OpenSample();
    EXPECT_TRUE(window->FullListShown());
    ASSERT_EQ(List()->count(), 50);
    EXPECT_EQ(List()->item(0)->text(), " Add a new grant of options to the current account.");
    EXPECT_NE(window->windowTitle(), "Vestora");
    ExpectListState();
    // The entry stays highlighted, yet Do It waits for it to be chosen again.
    ASSERT_NE(List()->currentItem(), nullptr);
    EXPECT_TRUE(List()->currentItem()->isSelected());
    DoIt();
    EXPECT_TRUE(prompt.shown.empty());
    ExpectListState();
}

TEST_F(QAMainFixture, ThePasswordStatementTogglesItsTextAndKeepsTheListKind) {
    const std::string use = " Use a password with each stock options account.";
    const std::string dont = " Do not use a password with each stock options account.";
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        if (full) OpenSample();
        const int count = List()->count();
        Run(use);
        EXPECT_TRUE(session.password.RequestPassword);
        EXPECT_EQ(List()->count(), count);
        EXPECT_NE(ItemOf(dont), nullptr);
        EXPECT_TRUE(List()->findItems(QString::fromStdString(use), Qt::MatchExactly).isEmpty());
        Run(dont);
        EXPECT_FALSE(session.password.RequestPassword);
        EXPECT_EQ(List()->count(), count);
        EXPECT_NE(ItemOf(use), nullptr);
        ExpectListState();
    }
}

TEST_F(QAMainFixture, BrokerStatementsWithoutABrokerRecordOpenNoWindow) {
    OpenSample();
    ScriptedModals modals;
    modals.Then([](QDialog& d) { d.accept(); });
    prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    Run(" Modify a record of broker fees.");
    Run(" View the most recently entered broker fee schedule.");
    // Only the date to find; no broker window.
    EXPECT_EQ(modals.titles, std::vector<std::string>{"Date to Find"});
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[0].text, "No broker information included.");
    EXPECT_EQ(prompt.shown[1].text, "No broker information included.");
    ExpectListState();
}

TEST_F(QAMainFixture, StatementsOpenTheirWindowsAndReturnToTheList) {
    OpenSample();
    struct Row { const char* statement; };
    const Row rows[] = {
        {" Read about the Vestora."},
        {" Find out about the conditions of the current grant."},
        {" Choose a date at which to examine results."},
        {" Choose a hypothetical growth rate to apply to prices as dates change."},
        {" Choose to view information about a single grant or all grants."},
        {" View the most recently entered tax rates."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.statement);
        ScriptedModals modals;
        bool stepState = false;
        modals.Then([&](QDialog& d) {
            // The window waits in its step state while the window is open.
            stepState = !List()->isVisible() && Button(0)->text() == "&Continue" && Button(3)->isVisible();
            d.reject();
        });
        Run(r.statement);
        EXPECT_TRUE(modals.Done());
        EXPECT_EQ(modals.titles.size(), 1u);
        EXPECT_TRUE(stepState);
        ExpectListState();
    }
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(QAMainFixture, DoubleClickRunsTheEntry) {
    ScriptedModals modals;
    modals.Then([](QDialog& d) { d.reject(); });
    QListWidgetItem* item = ItemOf(" Read about the Vestora.");
    ASSERT_NE(item, nullptr);
    const QPoint at = List()->visualItemRect(item).center();
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(modals.titles.size(), 1u);
    ExpectListState();
}

TEST_F(QAMainFixture, EnterOnTheListRunsTheChosenEntryAndAsksWithoutOne) {
    prompt.Answering(Answer::Ok);
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Return);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "You must first select from the list of actions.");
    ScriptedModals modals;
    modals.Then([](QDialog& d) { d.reject(); });
    Click(" Read about the Vestora.");
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(modals.titles.size(), 1u);
    ExpectListState();
}

TEST_F(QAMainFixture, UseThisInterfaceWritesTheTaskWindowAsTheChoice) {
    Run(" Use this interface in subsequent sessions.");
    EXPECT_EQ(settings.values["InterfaceType"], "1");
    EXPECT_EQ(settings.values["InterfaceChoice"], "2");
    EXPECT_TRUE(prompt.shown.empty());
    ExpectListState();
}

TEST_F(QAMainFixture, TheDialoguesReturnToTheListWithoutEffect) {
    for (const char* statement : {" Start a new stock options account."}) {
        SCOPED_TRACE(statement);
        Run(statement);
        EXPECT_FALSE(session.startup.AccountOpen);
        EXPECT_EQ(List()->count(), 14);
        ExpectListState();
    }
    OpenSample();
    Run(" Examine the current return if all exercisable options sold.");
    ExpectListState();
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(QAMainFixture, ShowStatusFillsTheReturnRowsFromTheCore) {
    OpenSample();
    session.account.SelectedDate = Date(6, 1, 1996);
    session.account.CurPrice = testing::Money(30);
    window->ShowStatus(2);
    MainFigures expected;
    Account copy = session.account;
    vestora::ShowStatus(copy, 2, expected);
    EXPECT_FALSE(expected.GrossReturn.empty());
    EXPECT_EQ(Find<QLabel>("GrossReturn")->text().toStdString(), expected.GrossReturn);
    EXPECT_EQ(Find<QLabel>("TotalWith")->text().toStdString(), expected.TotalWith);
    EXPECT_EQ(Find<QLabel>("AddTax")->text().toStdString(), expected.AddTax);
    EXPECT_EQ(Find<QLabel>("NetReturn")->text().toStdString(), expected.NetReturn);
    window->ShowStatus(1);
    for (const char* name : {"GrossReturn", "TotalWith", "AddTax", "NetReturn"})
        EXPECT_TRUE(Find<QLabel>(name)->text().isEmpty()) << name;
}

TEST_F(QAMainFixture, AMissingSampleIsReportedAndTheShortListStays) {
    prompt.Answering(Answer::Ok);
    Run(" Examine the data in the Sample stock option account.");
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_NE(prompt.shown[0].text.find(kSampleFileName), std::string::npos);
    EXPECT_FALSE(session.startup.AccountOpen);
    EXPECT_EQ(List()->count(), 14);
    ExpectListState();
}

TEST_F(QAMainFixture, AnAccountGivenUpThroughTheSeamBringsBackTheShortList) {
    OpenSample();
    ASSERT_EQ(List()->count(), 50);
    session.view().DisableAccountCommands();
    EXPECT_EQ(List()->count(), 14);
    EXPECT_FALSE(window->FullListShown());
    session.view().EnableAccountCommands();
    EXPECT_EQ(List()->count(), 50);
}

TEST_F(QAMainFixture, F1OnTheButtonsShowsTheirTopics) {
    const int topics[] = {1260, 1267, 1262, 1261};
    for (int id = 0; id < 4; ++id) EXPECT_EQ(help::TopicOf(Button(id)), topics[id]) << id;
}

TEST_F(QAMainFixture, F1OnAStatementOpensItsTopicInTheHelpWindowOrAsAPopup) {
    help::HelpSystem help;
    OpenSample();
    struct Case { const char* statement; int topic; bool inWindow; };
    const Case cases[] = {
        {" Get general help on the program.", 1606, true},
        {" Find out about what-if analyses.", 1615, true},
        {" Open a stock options account.", 1600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Click(c.statement);
        if (help.Window()) help.Window()->hide();
        QTest::keyClick(List(), Qt::Key_F1);
        if (c.inWindow) {
            ASSERT_NE(help.Window(), nullptr);
            EXPECT_TRUE(help.Window()->isVisible());
            EXPECT_EQ(help.Window()->CurrentTopic(), c.topic);
        } else {
            ASSERT_NE(help.Popup(), nullptr);
            EXPECT_TRUE(help.Window() == nullptr || !help.Window()->isVisible());
        }
        // F1 chooses nothing and runs nothing.
        ExpectListStateWith(c.statement);
    }
    help.Quit();
}

TEST_F(QAMainFixture, HelpOpensTopic700AsTheHelpWindowsHome) {
    help::HelpSystem help;
    QTest::mouseClick(Button(2), Qt::LeftButton);
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_EQ(help.Window()->CurrentTopic(), 700);
    EXPECT_EQ(help.Window()->Home(), 700);
    help.Quit();
}

TEST_F(QAMainFixture, ExitWithUnsavedChangesCancelledWaitsForCancelToReturnToTheList) {
    OpenSample();
    session.account.AccountChanged = true;
    prompt.Answering(Answer::Cancel);
    Run(" Exit from the Vestora.");
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "Do you want to save the current file?");
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(List()->isVisible());
    EXPECT_EQ(Button(0)->text(), "&Continue");
    EXPECT_TRUE(Button(3)->isVisible());
    EXPECT_FALSE(Button(1)->isVisible());
    EXPECT_FALSE(Button(2)->isEnabled());
    // Escape presses Cancel.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == window.get() ? focus : window.get(), Qt::Key_Escape);
    ExpectListState();
    session.account.AccountChanged = false;
}

TEST_F(QAMainFixture, ExitWithNothingToSaveClosesTheWindow) {
    Run(" Exit from the Vestora.");
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompt.shown.empty());
}

}  // namespace
}  // namespace vestora

namespace vestora {
namespace {

TEST_F(QAMainFixture, TheDateLineFollowsTheDateChosen) {
    OpenSample();
    testing::ScriptedModals modals;
    modals.Then([](QDialog& d) {
        testing::Click(testing::Control<QRadioButton>(d, "DateOption1"));
        auto* box = testing::Control<QLineEdit>(d, "SelectedDate");
        box->selectAll();
        QTest::keyClicks(box, "7/1/1997");
        testing::Click(testing::Control<QAbstractButton>(d, "Button0"));
    });
    Run(" Choose a date at which to examine results.");
    EXPECT_EQ(session.account.SelectedDate, Date(7, 1, 1997));
    EXPECT_EQ(Find<QLabel>("DateDisplayed")->text(), "Selected Date: Tuesday, 01 July 1997");
    ExpectListState();
}

}  // namespace
}  // namespace vestora
