// QAMain offscreen, with its real widgets, the scripted prompt and the
// scripted modal runner: the lists, the buttons' states, and statements that
// open their windows through the same commands as the menu-and-button window.
#include "windows/qa_main.h"

#include "app/main_commands.h"
#include "forms/qa_dialogues.h"
#include "forms/qa_main.h"
#include "help/help.h"
#include "help/help_popup.h"
#include "help/help_system.h"
#include "help/help_window.h"
#include "help/topic_library.h"
#include "session.h"
#include "session_files.h"
#include "startup_rules.h"
#include "storage/account_io.h"
#include "storage/record_edits.h"
#include "storage/sample_file.h"
#include "support/account_builder.h"
#include "support/file_dialog_runner.h"
#include "support/form_driver.h"
#include "support/map_settings.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "ui/dialog_script.h"
#include "widgets/print_box.h"
#include "windows/transaction_form.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace vestora {
namespace {

using testing::Date;
using testing::MapSettings;
using testing::ScriptedModals;

using testing::MapSettings;

// The sample account: one grant and a tax record, no broker record, written
// through the record operations as the program writes an account.
void WriteSampleAccount(const std::string& folder, const std::string& workDir) {
    testing::ScriptedPrompt quiet;
    // The account is written by a session of its own, with its own prompt and the work folder
    // passed in. The fixture's session therefore still has no account when the sample statement
    // runs, and its prompt has recorded nothing from the writing.
    Session writer(quiet);
    writer.SetToday(Date(6, 1, 1996));
    writer.work.WorkFileDir = workDir;
    // An ASSERT that fails here leaves this function alone; the caller goes on. OpenSample would
    // then still run the sample statement, and its own check of AccountOpen reports that no
    // account came of it.
    ASSERT_TRUE(NewAccount(writer));
    Transaction grant;
    grant.Kind = TransKind::Grant;
    grant.TransDate = grant.GrantDate = Date(1, 15, 1993);
    grant.FinalExerciseDate = Date(1, 15, 2003);
    grant.Quantity = 1000;
    grant.OptionPrice = testing::Money(10);
    grant.Description = "Hire grant";
    grant.GrantNo = 1;
    // Vesting percentages are kept as fractions, 0.25 for 25 %, while the tax record below keeps
    // whole percentages, 28 for 28 %. A value copied from one kind of record to the other is wrong
    // by a factor of 100.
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
    // The file must bear kSampleFileName, the name the sample statement looks for;
    // AMissingSampleIsReportedAndTheShortListStays finds the same name in the message shown when
    // the file is absent.
    ASSERT_TRUE(WriteAccount(writer, folder + "/" + kSampleFileName));
}

// Gives a test a loaded, visible and active QAMain over a session whose work and start folders are
// temporary and empty. Today is fixed at 06/01/1996, so proposed dates and the date line come out
// the same on any day. Answers and dialogs are scripted before the action that needs them, and the
// destructor fails the test if a queued answer was not asked for.
struct QAMainFixture : ::testing::Test {
    QAMainFixture() : session(prompt) {
        session.SetToday(Date(6, 1, 1996));
        session.work.WorkFileDir = workDir.path().string();
        session.startup.StartDir = startDir.path().string();
        window = std::make_unique<windows::QAMain>(session, settings, commands);
        // The switch never starts a program from here.
        commands.SetProcessStarter([](const QString&, const QStringList&, const QString&, QString& error) {
            // The starter both records a failure and returns false with an error text, so a
            // command that reaches it by mistake follows its own error path and the test still
            // ends with no program started.
            ADD_FAILURE() << "a process was started";
            error = QStringLiteral("not in a test");
            return false;
        });
        window->Load();
        window->show();
        // Keyboard focus exists in the active window alone: without this and the wait below,
        // hasFocus() and focusWidget() would not give the answers the tests rely on.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~QAMainFixture() override {
        // Closing an unchanged account asks nothing.
        window.reset();
        // Asked after the window is gone, so that its destruction is covered too. An answer queued
        // and not used means that an expected message did not appear, which the test's own checks
        // might have missed.
        EXPECT_TRUE(prompt.ScriptDone());
    }

    // Finds a widget by object name and type; a wrong name and a wrong type both give null. The
    // check is an EXPECT because gtest's ASSERT cannot be used in a function that returns a value,
    // so null is reported and then handed to the caller.
    template <typename T = QWidget>
    T* Find(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QListWidget* List() { return Find<QListWidget>("QAChoices"); }
    // The ids are those of the button group: 0 is Do It, or Continue during a step, 1 is Exit, 2
    // is Help and 3 is Cancel. The group is a QObject and not a widget, so it is looked up here
    // and not through Find.
    QAbstractButton* Button(int id) { return window->findChild<QButtonGroup*>("Button")->button(id); }


    // The whole text has to match, with the blank that the statements begin with. An entry listed
    // twice fails the check as well as one that is missing.
    QListWidgetItem* ItemOf(const std::string& text) {
        const auto found = List()->findItems(QString::fromStdString(text), Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << text;
        return found.isEmpty() ? nullptr : found.front();
    }
    void Click(const std::string& text) {
        QListWidgetItem* item = ItemOf(text);
        ASSERT_NE(item, nullptr);
        // The click goes to the viewport, because that is the widget that receives a list's mouse
        // events and the one whose coordinates visualItemRect returns. Clicking chooses the entry
        // and runs nothing; DoIt does that.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(item).center());
    }
    // Button 0 is one button with two captions. DoIt and Continue press the same thing and differ
    // in name so that a test reads as the window does at that moment.
    void DoIt() { QTest::mouseClick(Button(0), Qt::LeftButton); }
    void Run(const std::string& text) {
        Click(text);
        DoIt();
    }

    // The sample account, written where the sample statement looks first.
    void OpenSample() {
        // The writer gets a third folder for its work file, which keeps workDir free for the files
        // of the session under test. The tests that check whether a work file was deleted look at
        // that session's files.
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
        // The highlighted row and the window's own record of the choice are separate, so both are
        // compared: the number in ChosenStatement must lead back to the same text.
        EXPECT_EQ(StatementText(window->ChosenStatement(), false), statement);
    }
    void ExpectListState() {
        EXPECT_TRUE(List()->isVisible());
        EXPECT_TRUE(Find("QAGenLabel")->isVisible());
        EXPECT_EQ(Button(0)->text(), "&Do It");
        EXPECT_TRUE(Button(1)->isVisible());
        EXPECT_FALSE(Button(3)->isVisible());
        EXPECT_TRUE(Button(2)->isEnabled());
        // Being highlighted is not being chosen. After a statement has run its row may still be
        // current, yet the window has to be back at kNoStatement; otherwise a second Do It would
        // run the entry again.
        EXPECT_EQ(window->ChosenStatement(), kNoStatement);
    }

    // ---- The dialogues ----
    QLineEdit* Box() { return Find<QLineEdit>("QAGenInpText"); }
    widgets::PrintBox* Explanation() { return Find<widgets::PrintBox>("QAText"); }
    QString PromptLabel() { return Find<QLabel>("QAGenInpLabel")->text(); }
    void Continue() { QTest::mouseClick(Button(0), Qt::LeftButton); }
    // Types text over what the box holds, as a person does.
    void Type(const QString& text) {
        // The text is sent as key presses and not with setText, so the rule of the current prompt
        // sees each character. In the quantity box, for example, typing 12.5x leaves 125.
        Box()->setFocus();
        Box()->selectAll();
        // Sending an empty string would press no key and leave the old contents selected but
        // present, so an empty answer is made by deleting the selection.
        if (text.isEmpty()) QTest::keyClick(Box(), Qt::Key_Backspace);
        else QTest::keyClicks(Box(), text);
    }
    void Answer(const QString& text) {
        Type(text);
        Continue();
    }
    // The new-account dialogue up to prompt (14: the summary).
    void NewAccountUpTo(int prompt) {
        const char* answers[] = {"Hire grant", "1/15/2024", "1/15/2034", "1000", "10", "12", "25", "25", "12"};
        Run(" Start a new stock options account.");
        // The answers begin at prompt 5, so prompt p takes answers[p - 5]. For prompt 8 the loop
        // runs for 5, 6 and 7 and gives the description and the two dates, then stops with 8
        // unanswered. The range is 5, which answers nothing, to 14, which uses all nine. The
        // parameter hides the fixture's member of the same name.
        for (int p = 5; p < prompt; ++p) Answer(answers[p - 5]);
        ASSERT_EQ(window->Dialogue().PromptNo, prompt);
    }
    void ExpectPrompt(int prompt) {
        EXPECT_EQ(window->Dialogue().PromptNo, prompt);
        EXPECT_TRUE(Box()->isVisible());
        // The label is compared with the core's text for the number, so a window that advanced its
        // state without changing what it shows is caught.
        EXPECT_EQ(PromptLabel().toStdString(), DialoguePromptText(prompt));
    }
    // The message shown last, answered by answer.
    std::string Message() { return prompt.shown.empty() ? std::string() : prompt.shown.back().text; }
    QString Figure(const char* name) { return Find<QLabel>(name)->text(); }
    // The state after a new account has been given up: no work file, no open or untitled account,
    // no unsaved change, no file name, the plain title and the short list of 14. A flag left set
    // here could make a later statement ask about an account that is gone.
    void ExpectNoAccount() {
        EXPECT_FALSE(session.work.WorkFileOpen);
        EXPECT_FALSE(session.startup.AccountOpen);
        EXPECT_FALSE(session.startup.AccountUntitled);
        EXPECT_FALSE(session.account.AccountChanged);
        EXPECT_TRUE(session.file.SavedName.empty());
        EXPECT_EQ(window->windowTitle(), "Vestora");
        EXPECT_EQ(List()->count(), 14);
    }

    // The order of these members matters. They are built from the top down and destroyed from the
    // bottom up, so the folders outlast the session that has files in them, the prompt stands
    // before the session that is built on it, and the window, which uses session, settings and
    // commands, comes last.
    testing::TempDir workDir;
    testing::TempDir startDir;
    testing::TempDir sampleWorkDir;
    testing::ScriptedPrompt prompt;
    Session session;
    MapSettings settings;
    // The program's commands, which outlive the window.
    app::MainCommands commands{session};
    std::unique_ptr<windows::QAMain> window;
};

TEST_F(QAMainFixture, LoadsWithTheShortListTodayAndItsButtons) {
    EXPECT_EQ(window->objectName(), "QAMain");
    EXPECT_EQ(window->windowTitle(), "Vestora");
    // The window has become the session's view by now. The cast takes the address of its MainView
    // base, which may differ from the address of the window object itself, so that the two
    // pointers can be compared.
    EXPECT_EQ(&session.view(), static_cast<MainView*>(window.get()));
    EXPECT_EQ(Find<QLabel>("DateDisplayed")->text(), "Today's Date: Saturday, 01 June 1996");
    EXPECT_EQ(Find<QLabel>("QAGenLabel")->text(), "I want to:");
    ASSERT_EQ(List()->count(), 14);
    EXPECT_EQ(List()->item(0)->text(), " Examine the data in the Sample stock option account.");
    EXPECT_FALSE(window->FullListShown());
    for (int row = 0; row < List()->count(); ++row) {
        // A row is not a statement number. The list is sorted by text, so the number travels with
        // the entry under Qt::UserRole, and code that needs the statement has to read it from
        // there.
        const int n = List()->item(row)->data(Qt::UserRole).toInt();
        EXPECT_EQ(List()->item(row)->text().toStdString(), StatementText(n, false));
        if (row > 0) {
            // Strictly less, so the check covers two rules at once: the entries are in order and
            // no text occurs twice.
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
    // The answer is queued before the click because the message is shown and answered inside DoIt.
    prompt.Answering(Answer::Ok);
    DoIt();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "You must first select from the list of actions.");
    EXPECT_EQ(prompt.shown[0].style, 64);
    ExpectListState();
    EXPECT_TRUE(List()->hasFocus());
}

// Do It has two ways of having nothing to run. In a fresh list it asks for an entry, as the test
// above shows; here, where the last entry run is still highlighted, it is silent. The empty list
// of messages below tells the two apart.
TEST_F(QAMainFixture, TheSampleOpensTheFullListAndDoItAfterwardsDoesNothing) {
    OpenSample();
    EXPECT_TRUE(window->FullListShown());
    ASSERT_EQ(List()->count(), 51);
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
        // Both passes use the same window. The first ends with passwords off again, so the second,
        // with the full list, starts from the same entry, and the count is taken after the sample
        // has opened because that changes it from 14 to 51.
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
    // One dialog is scripted for two statements. Modifying asks for a date before it finds that
    // there is no record, while viewing the latest goes straight to the message, so a second title
    // in the list would mean that a window opened.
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
        // The step state lasts no longer than the dialog, so it has to be read from inside the
        // script; once Run returns the list is back. Starting at false makes the check fail if the
        // dialog did not open at all.
        bool stepState = false;
        modals.Then([&](QDialog& d) {
            // The window waits in its step state while the window is open.
            stepState = !List()->isVisible() && Button(0)->text() == "C&ontinue" && Button(3)->isVisible();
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

TEST_F(QAMainFixture, TheGrowthRateTakesItsSignAsInTheMenuWindow) {
    OpenSample();
    struct Row {
        const char* typed;
        float rate;
    };
    // The rate typed is a percentage and the one kept is a fraction: -3 becomes -0.03 and 12
    // becomes 0.12. The three cases run in one window, so each starts from the rate the one before
    // it left, and a sign that was lost or kept by mistake would show.
    for (const Row& r : {Row{"-3", -0.03f}, Row{"-5", -0.05f}, Row{"12", 0.12f}}) {
        SCOPED_TRACE(r.typed);
        ScriptedModals modals;
        modals.Then([&](QDialog& d) {
            auto* box = d.findChild<QLineEdit*>(QStringLiteral("GrowthRate"));
            ASSERT_NE(box, nullptr);
            box->setFocus();
            box->selectAll();
            // The minus of the numeric keypad as well as the main keyboard's.
            const QString typed = QString::fromLatin1(r.typed);
            if (typed.startsWith('-')) QTest::keyClick(box, Qt::Key_Minus, Qt::KeypadModifier);
            // A leading minus has already been sent as a keypad key, so the rest is typed from the
            // second character: for -5 the keys are the keypad's minus and then 5.
            QTest::keyClicks(box, typed.startsWith('-') ? typed.mid(1) : typed);
            EXPECT_EQ(box->text(), typed);
            QTest::keyClick(box, Qt::Key_Return);
            QTest::mouseClick(d.findChild<QAbstractButton*>(QStringLiteral("Button0")), Qt::LeftButton);
        });
        Run(" Choose a hypothetical growth rate to apply to prices as dates change.");
        EXPECT_TRUE(modals.Done());
        EXPECT_FLOAT_EQ(session.selection.GrowthRate, r.rate);
    }
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(QAMainHelp, EveryTopicAStatementOpensSpeaksOfTheTaskStatementsToo) {
    // A paragraph that sends the person to a menu says what to choose here.
    const help::TopicLibrary topics;
    static const QRegularExpression menu(QStringLiteral("\\b(File|View|Transaction|Help|Password) >"));
    // The texts are collected first, without their leading blank, since help text quotes them
    // inside a sentence. Numbers that have no text are left out: an empty string is contained in
    // any paragraph and would make the check below pass for nothing.
    QStringList statements;
    for (int n = 0; n <= 50; ++n)
        if (const std::string text = StatementText(n, false); !text.empty())
            statements << QString::fromStdString(text).trimmed();
    for (int n = 0; n <= 50; ++n) {
        const std::optional<StatementPlan> plan = PlanOfStatement(n);
        if (!plan || plan->action != StatementAction::HelpTopic) continue;
        const help::HelpTopic* topic = topics.Find(plan->helpTopic);
        ASSERT_NE(topic, nullptr) << plan->helpTopic;
        for (const QString& paragraph : topic->Markdown.split(QStringLiteral("\n\n"))) {
            if (!menu.match(paragraph).hasMatch()) continue;
            // A paragraph may be wrapped over several lines in the Markdown source. Turning runs
            // of white space into single blanks lets a statement that is broken across two lines
            // still be found.
            const QString joined = paragraph.simplified();
            const bool named = std::any_of(statements.begin(), statements.end(),
                                           [&](const QString& s) { return joined.contains(s); });
            EXPECT_TRUE(named) << "topic " << plan->helpTopic << ": " << joined.toStdString();
        }
    }
}

TEST_F(QAMainFixture, DoubleClickRunsTheEntry) {
    ScriptedModals modals;
    modals.Then([](QDialog& d) { d.reject(); });
    QListWidgetItem* item = ItemOf(" Read about the Vestora.");
    ASSERT_NE(item, nullptr);
    const QPoint at = List()->visualItemRect(item).center();
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
    // The first click chooses the entry and the double click runs it. The single title checked
    // below shows that the pair of events ran the statement once and not twice.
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
    // Read while the window is still open, so the choice has to be written when the statement runs
    // and not when the program closes.
    EXPECT_EQ(settings.values["InterfaceType"], "1");
    EXPECT_EQ(settings.values["InterfaceChoice"], "2");
    EXPECT_TRUE(prompt.shown.empty());
    ExpectListState();
}

TEST_F(QAMainFixture, ShowStatusFillsTheReturnRowsFromTheCore) {
    OpenSample();
    session.selection.Date = Date(6, 1, 1996);
    session.selection.Price = testing::Money(30);
    window->ShowStatus(2);
    MainFigures expected;
    // The expected figures are computed on a copy, so that working them out leaves the account the
    // window reads as it was.
    Account copy = session.account;
    vestora::ShowStatus(copy, session.selection, 2, expected);
    // Without this check the comparisons below would also hold if both sides were empty.
    EXPECT_FALSE(expected.GrossReturn.empty());
    EXPECT_EQ(Find<QLabel>("GrossReturn")->text().toStdString(), expected.GrossReturn);
    EXPECT_EQ(Find<QLabel>("TotalWith")->text().toStdString(), expected.TotalWith);
    EXPECT_EQ(Find<QLabel>("AddTax")->text().toStdString(), expected.AddTax);
    EXPECT_EQ(Find<QLabel>("NetReturn")->text().toStdString(), expected.NetReturn);
    window->ShowStatus(1);
    for (const char* name : {"GrossReturn", "TotalWith", "AddTax", "NetReturn"})
        EXPECT_TRUE(Find<QLabel>(name)->text().isEmpty()) << name;
}

TEST_F(QAMainFixture, TheReturnRowsAreReadWithTheirCaptions) {
    OpenSample();
    session.selection.Price = testing::Money(30);
    window->ShowStatus(2);
    auto heard = [this](const char* name) {
        return QAccessible::queryAccessibleInterface(Find<QLabel>(name))->text(QAccessible::Name);
    };
    EXPECT_EQ(heard("GrossReturn"), "Gross Return: " + Find<QLabel>("GrossReturn")->text());
    EXPECT_EQ(heard("NetReturn"), "Net Return: " + Find<QLabel>("NetReturn")->text());
    window->ShowStatus(1);
    // An empty figure is spoken as the word blank after its caption, so a person using a screen
    // reader can tell an empty row from one that was not read.
    EXPECT_EQ(heard("AddTax"), "Est. Additional Tax: blank");
}

TEST_F(QAMainFixture, TheFirstArrowWithNothingChosenChoosesTheFirstStatement) {
    List()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(List()->selectedItems().isEmpty());
    QTest::keyClick(List(), Qt::Key_Down);
    ASSERT_EQ(List()->selectedItems().size(), 1);
    // Row 0 and not row 1: a Qt list that receives the focus can make its first row current
    // without selecting it, and a plain Down from there would pass over the first statement.
    EXPECT_EQ(List()->row(List()->selectedItems().front()), 0);
    QTest::keyClick(List(), Qt::Key_Down);
    EXPECT_EQ(List()->row(List()->selectedItems().front()), 1);
}

TEST_F(QAMainFixture, ContinueAndCancelHaveTheirOwnAccessKeys) {
    Run(" Start a new stock options account.");
    ASSERT_TRUE(Button(3)->isVisible());
    // The access key is the letter after the ampersand, in lower case: o for C&ontinue and c for
    // &Cancel. The two buttons are visible together during a step, and a shared letter would be
    // ambiguous.
    const auto key = [](const QString& caption) { return caption.at(caption.indexOf('&') + 1).toLower(); };
    EXPECT_NE(key(Button(0)->text()), key(Button(3)->text()));
    QTest::mouseClick(Button(3), Qt::LeftButton);
}

TEST_F(QAMainFixture, AMissingSampleIsReportedAndTheShortListStays) {
    prompt.Answering(Answer::Ok);
    // Nothing was written beforehand, so the start folder is empty and the statement finds no
    // file.
    Run(" Examine the data in the Sample stock option account.");
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_NE(prompt.shown[0].text.find(kSampleFileName), std::string::npos);
    EXPECT_FALSE(session.startup.AccountOpen);
    EXPECT_EQ(List()->count(), 14);
    ExpectListState();
}

TEST_F(QAMainFixture, AnAccountGivenUpThroughTheSeamBringsBackTheShortList) {
    OpenSample();
    ASSERT_EQ(List()->count(), 51);
    // The call is made through the session's view, the way code that does not know this window
    // would make it. The account itself stays open here; what is tested is that the list follows
    // the call in both directions.
    session.view().DisableAccountCommands();
    EXPECT_EQ(List()->count(), 14);
    EXPECT_FALSE(window->FullListShown());
    session.view().EnableAccountCommands();
    EXPECT_EQ(List()->count(), 51);
}

// " Undo the last change." takes back a step as the menu's Undo does; the
// account then counts as unchanged again.
TEST_F(QAMainFixture, TheUndoStatementTakesBackTheLastChange) {
    OpenSample();
    const std::size_t before = session.work.Records.size();
    {
        // The block bounds the step: the scope object has to be gone before the statement below
        // runs, so that there is a finished change to take back.
        const ChangeScope step(session, "Add Recorded Price");
        ASSERT_NE(AddRecordedPrice(session, session.startup.Today, Currency::FromWhole(9)), 0);
    }
    ASSERT_TRUE(session.account.AccountChanged);
    Run(" Undo the last change.");
    EXPECT_FALSE(session.history.CanUndo());
    EXPECT_FALSE(session.account.AccountChanged);
    EXPECT_EQ(session.work.Records.size(), before);
}

// The Help button of a transaction window opens the window's topic under the
// task window too, where no menu window was ever made.
TEST(QAMainHelp, ATransactionWindowsHelpButtonOpensItsTopic) {
    // The opener is shared by the whole process. Clearing it first means that the topic can open
    // only through what this test sets up itself, and not through something an earlier test left
    // in place.
    windows::SetHelpOpener(nullptr);
    help::HelpSystem help;
    testing::ScriptedPrompt prompt;
    testing::TempDir workDir;
    Session session(prompt);
    session.SetToday(Date(6, 1, 1996));
    session.work.WorkFileDir = workDir.path().string();
    MapSettings settings;
    app::MainCommands commands(session);
    windows::QAMain window(session, settings, commands);
    windows::OpenHelpTopic(604, &window);  // what the window's Help button does
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_EQ(help.Window()->CurrentTopic(), 604);
    help.Quit();
}

TEST_F(QAMainFixture, F1OnTheButtonsShowsTheirTopics) {
    // Do It has a topic of its own: 1260 is the transaction windows' Add.
    const int topics[] = {1259, 1267, 1262, 1261};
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
        // The help window lives on from one case to the next. Hiding it makes the visibility check
        // of the second case mean something, and lets the popup case check that no help window
        // came up beside the popup.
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
    // The flag alone decides whether leaving asks to save, so no real edit is needed.
    session.account.AccountChanged = true;
    prompt.Answering(Answer::Cancel);
    Run(" Exit from the Vestora.");
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "Do you want to save the current file?");
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(List()->isVisible());
    EXPECT_EQ(Button(0)->text(), "C&ontinue");
    EXPECT_TRUE(Button(3)->isVisible());
    EXPECT_FALSE(Button(1)->isVisible());
    EXPECT_FALSE(Button(2)->isEnabled());
    // Escape presses Cancel.
    QWidget* focus = QApplication::focusWidget();
    // The list that had the focus is hidden now, so the focus may be in another widget or nowhere.
    // The key goes to the focused widget if it belongs to this window and otherwise to the window
    // itself.
    QTest::keyClick(focus && focus->window() == window.get() ? focus : window.get(), Qt::Key_Escape);
    ExpectListState();
    // Cleared again so that the fixture can take the window down as one with an unchanged account.
    session.account.AccountChanged = false;
}

TEST_F(QAMainFixture, ExitWithNothingToSaveClosesTheWindow) {
    Run(" Exit from the Vestora.");
    // Closing hides the window without deleting it; the fixture's pointer still owns it, so it can
    // be asked here.
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompt.shown.empty());
}


// ---- The new-account dialogue -----------------------------------------------------------

void NameInFileDialog(QDialog& d, const std::string& path) {
    // The cast is unchecked, so this helper may be used only in a script step whose dialog is the
    // program's file dialog.
    auto& dialog = static_cast<QFileDialog&>(d);
    QLineEdit* name = testing::FileDialogRunner::NameBox(dialog);
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    testing::FileDialogRunner::AcceptButton(dialog)->click();
}

TEST_F(QAMainFixture, AWholeNewAccountDialogueCreatesTheAccountThenSaveAsWorks) {
    Run(" Start a new stock options account.");
    ExpectPrompt(5);
    EXPECT_EQ(window->windowTitle(), "Vestora - (untitled)");
    EXPECT_TRUE(Box()->hasFocus());
    EXPECT_TRUE(Explanation()->isVisible());
    EXPECT_TRUE(Explanation()->PrintedText().startsWith("This entry is simply a text entry"));
    // The prompt sits just above the list's place, the box beside it.
    const QRect label = Find<QLabel>("QAGenInpLabel")->geometry();
    EXPECT_LE(label.bottom(), List()->geometry().top());
    // The distance is bounded on both sides: the label has to end above the list, but by less than
    // 20 pixels.
    EXPECT_GT(label.bottom(), List()->geometry().top() - 20);
    EXPECT_GT(Box()->geometry().left(), label.right());
    Answer("Hire grant");
    ExpectPrompt(6);
    EXPECT_EQ(Box()->text(), "06/01/1996") << "today proposed";
    Answer("2/29/2024");
    ExpectPrompt(7);
    // The proposal is ten years after the grant date. 2034 has no 29 February, so 2/29/2024 gives
    // 03/01/2034, whereas 1/15/2024 gives 01/15/2034. Continue then takes the proposal as it
    // stands.
    EXPECT_EQ(Box()->text(), "03/01/2034");
    Continue();
    for (const char* answer : {"1000", "10", "12", "25", "25", "12"}) Answer(answer);
    // The summary, on cyan, where the prompt and the list were.
    EXPECT_EQ(window->Dialogue().PromptNo, kSummaryPrompt);
    EXPECT_FALSE(Box()->isVisible());
    EXPECT_EQ(Explanation()->palette().color(QPalette::Window), QColor(0, 255, 255));
    EXPECT_GT(Explanation()->geometry().bottom(), List()->geometry().top());
    EXPECT_TRUE(Explanation()->PrintedText().contains("\nNumber of options:  1000\n"));
    EXPECT_TRUE(Explanation()->PrintedText().contains("\nPercent vested each period:  25\n"));

    ScriptedModals modals;
    // Finishing the summary offers the broker and the tax window in turn. Both are cancelled, and
    // the checks that follow show that the account and its grant are kept all the same.
    modals.Then([](QDialog& d) { testing::Press(d, FormButton::Cancel); });
    modals.Then([](QDialog& d) { testing::Press(d, FormButton::Cancel); });
    Continue();
    EXPECT_EQ(modals.titles, (std::vector<std::string>{"Broker Information", "Tax Information"}));
    const Account& a = session.account;
    ASSERT_EQ(a.GrantCount(), 1);
    const Transaction& g = a.Transactions[static_cast<std::size_t>(a.GrantIndex(1, 1))];
    EXPECT_EQ(g.Description.Shown(), "Hire grant");
    EXPECT_EQ(g.GrantDate, Date(2, 29, 2024));
    EXPECT_EQ(g.FinalExerciseDate, Date(3, 1, 2034));
    EXPECT_EQ(g.Quantity, 1000);
    EXPECT_EQ(g.OptionPrice, testing::Money(10));
    EXPECT_FLOAT_EQ(g.VestingRate, 0.25f);
    EXPECT_FLOAT_EQ(g.VestingPeriod, 12);
    EXPECT_TRUE(session.startup.AccountOpen);
    EXPECT_TRUE(a.AccountChanged);
    EXPECT_EQ(window->windowTitle(), "Vestora - (untitled)");
    EXPECT_EQ(List()->count(), 51);
    ExpectListState();
    EXPECT_FALSE(Explanation()->isVisible());

    const std::string path = (startDir.path() / "first.kvt").string();
    // Added to the runner that is still in scope, whose first two steps are used up, so this one
    // meets the Save As dialog.
    modals.Then([&](QDialog& d) { NameInFileDialog(d, path); });
    Run(" Save the current account under a new name.");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(window->windowTitle(), "Vestora - first.kvt");
    EXPECT_FALSE(session.account.AccountChanged);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(QAMainFixture, EnterInADateBoxChecksTheDateButDoesNotContinue) {
    NewAccountUpTo(6);
    prompt.Answering(Answer::Ok);
    Type("2/30/2024");
    QTest::keyClick(Box(), Qt::Key_Return);
    EXPECT_EQ(Message(), "This date is invalid:  Day");
    // The part at fault is selected and not the whole text, so typing replaces just the day. For
    // 2/30/2024 that is 30, as February 2024 has 29 days.
    EXPECT_EQ(Box()->selectedText(), "30");
    Type("1/15/2024");
    QTest::keyClick(Box(), Qt::Key_Return);
    // Still one message: the second Enter found a valid date, said nothing and stayed at the same
    // prompt, which takes Continue to leave.
    EXPECT_EQ(prompt.shown.size(), 1u);
    ExpectPrompt(6);
    Continue();
    ExpectPrompt(7);
    EXPECT_EQ(Box()->text(), "01/15/2034");
    // A final date on the grant date is refused; a day later is taken.
    prompt.Answering(Answer::Ok);
    Answer("1/15/2024");
    EXPECT_EQ(Message(), "The final exercise date must fall after the grant date.");
    ExpectPrompt(7);
    EXPECT_EQ(Box()->selectedText(), "1/15/2024");
    Answer("1/16/2024");
    ExpectPrompt(8);
    EXPECT_EQ(prompt.shown.size(), 2u);
    // Enter in a number box is Continue.
    Type("1000");
    QTest::keyClick(Box(), Qt::Key_Return);
    ExpectPrompt(9);
}

TEST_F(QAMainFixture, TheDescriptionKeepsToThirtyCharactersButTakesFullStops) {
    NewAccountUpTo(5);
    const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
    struct Row { int caret; const char* key; QString expected; };
    // With thirty characters in the box, a letter typed at the end is dropped, and one typed at
    // position 5 goes in and pushes out the last character, the 3. A full stop is let in on top of
    // the limit, so both of its rows end with 31 characters.
    const Row rows[] = {
        {30, "x", thirty},
        {5, "x", "abcdexfghijklmnopqrstuvwxyz012"},
        {30, ".", thirty + "."},
        {5, ".", "abcde.fghijklmnopqrstuvwxyz0123"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key + std::to_string(r.caret));
        Box()->setText(thirty);
        Box()->setCursorPosition(r.caret);
        QTest::keyClicks(Box(), r.key);
        EXPECT_EQ(Box()->text(), r.expected);
    }
    // A paste the rule refuses changes nothing; one it takes goes in.
    struct Paste { const char* clip; QString before; QString expected; };
    const Paste pastes[] = {
        {"tab\there", "Hire", "Hire"},
        {"x", thirty, thirty},
        {" grant", "Hire", "Hire grant"},
    };
    for (const Paste& p : pastes) {
        SCOPED_TRACE(p.clip);
        Box()->setText(p.before);
        QApplication::clipboard()->setText(QString::fromLatin1(p.clip));
        Box()->paste();
        // Lets anything that the paste posted to the event queue finish before the text is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(Box()->text(), p.expected);
    }
    QApplication::clipboard()->clear();
    Answer("Hire grant");
    // The number boxes take digits only, typed or pasted.
    Continue();
    // Two presses take the two proposed dates as they are and lead from prompt 6 to prompt 8.
    Continue();
    ExpectPrompt(8);
    Type("12.5x");
    EXPECT_EQ(Box()->text(), "125");
    QApplication::clipboard()->setText("7.5");
    Box()->paste();
    // Typing and pasting differ. Typed characters are judged one by one, so 12.5x becomes 125, but
    // a paste with a character the box does not take is refused whole: 7.5 does not become 75.
    EXPECT_EQ(Box()->text(), "125");
    QApplication::clipboard()->clear();
}

TEST_F(QAMainFixture, PercentagesAboveOneHundredAreRefusedAndBelowOneAsked) {
    NewAccountUpTo(12);
    prompt.Answering(Answer::Ok);
    Answer("150");
    EXPECT_EQ(Message(), "Percent must be between 0 and 100.\rPercent vested each period: ");
    ExpectPrompt(12);
    EXPECT_EQ(Box()->selectedText(), "150");
    prompt.Answering(Answer::No);
    Answer("0.5");
    EXPECT_EQ(Message(), "Do you want a percentage less than 1?\rPercent vested each period: ");
    EXPECT_EQ(prompt.shown.back().style, 52);
    ExpectPrompt(12);
    prompt.Answering(Answer::Yes);
    Answer("0.5");
    ExpectPrompt(13);
    // The grant keeps the percentage divided by 100, so 0.5 % is 0.005. The question about values
    // below 1 exists beside this: a person who means 50 % might type 0.5.
    EXPECT_FLOAT_EQ(window->Dialogue().QANewGrant.VestingRate, 0.005f);
    // The grant window refuses a period of 0, and so does the dialogue.
    prompt.Answering(Answer::Ok);
    Answer("0");
    EXPECT_EQ(Message(), "Enter a value other than zero (0).\rVesting period (months): ");
    ExpectPrompt(13);
    Answer("12");
    EXPECT_EQ(window->Dialogue().PromptNo, kSummaryPrompt);
    // Four messages in all: one for 150, two for 0.5, answered No and then Yes, and one for the
    // period of 0.
    EXPECT_EQ(prompt.shown.size(), 4u);
}

TEST_F(QAMainFixture, ANumberTooLargeForItsFieldIsReportedAndTheStepRepeated) {
    NewAccountUpTo(8);
    prompt.Answering(Answer::Ok);
    Answer("99999999999");
    EXPECT_EQ(Message(), "A value on this form is too large.\r\nYou may need tax accountants and lawyers instead of a "
                         "calculator.");
    ExpectPrompt(8);
    EXPECT_EQ(Box()->selectedText(), "99999999999");
    // The value is beyond any 32-bit integer. The quantity is still 0, so neither a cut-off number
    // nor part of one has reached the grant.
    EXPECT_EQ(window->Dialogue().QANewGrant.Quantity, 0);
}

TEST_F(QAMainFixture, CancelOnTheSummaryDeletesTheWorkFileAndBeginsAgain) {
    NewAccountUpTo(14);
    // The name is copied while the account exists, because the session's own changes once the file
    // is given up.
    const std::string work = session.work.WorkFileName;
    ASSERT_TRUE(std::filesystem::exists(work));
    // Cancel means something else here than at a prompt. On the summary it discards the entries
    // and waits in the step state, and Continue then starts again at prompt 5; at an earlier
    // prompt it goes back to the list, as the next test shows.
    QTest::mouseClick(Button(3), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_EQ(window->windowTitle(), "Vestora");
    EXPECT_EQ(Button(0)->text(), "C&ontinue") << "the step state stays";
    EXPECT_EQ(Explanation()->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_TRUE(Explanation()->PrintedText().isEmpty());
    Continue();
    ExpectPrompt(5);
    EXPECT_TRUE(prompt.shown.empty()) << "no save question";
    EXPECT_EQ(window->windowTitle(), "Vestora - (untitled)");
}

TEST_F(QAMainFixture, CancelAtAPromptLeavesNoAccountBehind) {
    OpenSample();
    const std::string sample = session.file.SavedPath + session.file.SavedName;
    for (int at : {5, 9}) {
        SCOPED_TRACE(at);
        // The first pass ended without an account, so the sample is opened anew; the second pass
        // too then has an old work file to be given up.
        if (at == 9) OpenSample();
        const std::string oldWork = session.work.WorkFileName;
        NewAccountUpTo(at);
        // Starting a new account removes the work file of the one that was open. That file is a
        // working copy: the sample itself is still there at the end of the pass.
        EXPECT_FALSE(std::filesystem::exists(oldWork));
        const std::string work = session.work.WorkFileName;
        QTest::mouseClick(Button(3), Qt::LeftButton);
        EXPECT_FALSE(std::filesystem::exists(work));
        ExpectNoAccount();
        ExpectListState();
        EXPECT_TRUE(std::filesystem::exists(sample));
    }
}

TEST_F(QAMainFixture, ANewDialogueOffersAndDiscardsAnAccountLeftByNew) {
    // New leaves an untitled account that is not counted as open.
    ASSERT_TRUE(NewAccount(session));
    ASSERT_GT(AddTransaction(session, testing::GrantFields({.GrantDate = Date(1, 15, 1994),
                                                            .FinalExerciseDate = Date(1, 15, 2004)})),
              0);
    session.startup.AccountUntitled = true;
    ASSERT_FALSE(session.startup.AccountOpen);
    const std::string left = session.work.WorkFileName;
    // No to the save question discards the account that was left, and the dialogue goes on with a
    // new work file and no grants.
    prompt.Answering(Answer::No);
    NewAccountUpTo(5);
    EXPECT_EQ(Message(), "Do you want to save the current file?");
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_NE(session.work.WorkFileName, left);
    EXPECT_EQ(session.account.GrantCount(), 0);
}

// ---- The current return -------------------------------------------------------------------

struct CurrentReturnFixture : QAMainFixture {
    // A second grant with another quantity and price, and an initial percentage of 1, which is 100
    // %. The figures for all grants then differ from those for one grant.
    void AddSecondGrant() {
        ASSERT_GT(AddTransaction(session, testing::GrantFields({.GrantDate = Date(1, 15, 1994),
                                                                .FinalExerciseDate = Date(1, 15, 2004),
                                                                .Quantity = 400,
                                                                .OptionPrice = 12,
                                                                .InitialPercent = 1})),
                  0);
    }
    // The current return at price, its frame checked against the core's figures.
    void ExamineAt(const QString& price) {
        // Leaves the window at the price step with the figures showing; the caller ends the step
        // with Continue or Cancel.
        Run(" Examine the current return if all exercisable options sold.");
        ExpectPrompt(kPricePrompt);
        Answer(price);
    }
    void ExpectFigures(const MainFigures& expected) {
        EXPECT_TRUE(Find("ReturnFrame")->isVisible());
        EXPECT_EQ(Figure("GrossReturn").toStdString(), expected.GrossReturn);
        EXPECT_EQ(Figure("TotalWith").toStdString(), expected.TotalWith);
        EXPECT_EQ(Figure("AddTax").toStdString(), expected.AddTax);
        EXPECT_EQ(Figure("NetReturn").toStdString(), expected.NetReturn);
        for (const char* row : {"GrossReturnLabel", "TotalWithLabel", "AddTaxLabel", "NetReturnLabel"})
            EXPECT_TRUE(Find(row)->isVisible()) << row;
    }
};

TEST_F(CurrentReturnFixture, AllGrantsOrTheCurrentGrantAtThePriceTyped) {
    OpenSample();
    AddSecondGrant();
    struct Row { int selected; int current; };
    std::vector<std::string> gross;
    // A selected grant of -1 stands for all grants. With 1 the figures are for a single grant, and
    // CurrentGrant says which, here the second. CurrentGrant is 2 in both rows, so the selection
    // alone makes the difference that is checked after the loop.
    for (const Row& r : {Row{-1, 2}, Row{1, 2}}) {
        SCOPED_TRACE(r.selected);
        session.selection.Grant = static_cast<std::int16_t>(r.selected);
        session.account.CurrentGrant = static_cast<std::int16_t>(r.current);
        ExamineAt("30");
        EXPECT_EQ(session.selection.Price, testing::Money(30));
        Account copy = session.account;
        const MainFigures expected = CurrentReturnFigures(copy, session.selection);
        EXPECT_FALSE(expected.GrossReturn.empty());
        ExpectFigures(expected);
        gross.push_back(expected.GrossReturn);
        // The frame lies centred over the list's place, below the prompt, its
        // figures right-aligned.
        const QRect frame = Find("ReturnFrame")->geometry();
        // Two pixels are allowed because centres are whole numbers and halving an odd width or
        // height rounds.
        EXPECT_NEAR(frame.center().x(), window->rect().center().x(), 2);
        EXPECT_NEAR(frame.center().y(), List()->geometry().center().y(), 2);
        EXPECT_GT(frame.top(), Box()->geometry().bottom());
        EXPECT_TRUE(Box()->isVisible());
        EXPECT_TRUE(Find<QLabel>("NetReturn")->alignment() & Qt::AlignRight);
        Continue();
        EXPECT_FALSE(Find("ReturnFrame")->isVisible());
        ExpectListState();
    }
    EXPECT_NE(gross[0], gross[1]) << "all grants against grant 2 alone";
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(CurrentReturnFixture, AnEmptyBoxAsksForThePriceAndF1ShowsTheExplanationOnCyan) {
    OpenSample();
    Run(" Examine the current return if all exercisable options sold.");
    EXPECT_EQ(Explanation()->palette().color(QPalette::Window), QColor(255, 255, 255));
    QTest::keyClick(Box(), Qt::Key_F1);
    EXPECT_EQ(Explanation()->palette().color(QPalette::Window), QColor(0, 255, 255));
    EXPECT_EQ(Explanation()->PrintedText(), "This is the price in the market at the selected or current date.");
    prompt.Answering(Answer::Ok);
    Continue();
    EXPECT_EQ(Message(), "This field requires a value: Current market price: ");
    EXPECT_FALSE(Find("ReturnFrame")->isVisible());
    ExpectPrompt(kPricePrompt);
    // A price too large for Currency is reported; nothing is kept.
    prompt.Answering(Answer::Ok);
    Answer("99999999999999999999");
    EXPECT_EQ(Message(), "A value on this form is too large.\r\nYou may need tax accountants and lawyers instead of a "
                         "calculator.");
    EXPECT_EQ(Box()->selectedText(), "99999999999999999999");
    EXPECT_FALSE(Find("ReturnFrame")->isVisible());
    // Cancel leaves it, the frame never shown.
    QTest::mouseClick(Button(3), Qt::LeftButton);
    ExpectListState();
}

TEST_F(CurrentReturnFixture, WithoutAGrantTheFrameShowsEmptyFigures) {
    OpenSample();
    ASSERT_TRUE(DeleteGrant(session, session.account.GrantIndex(1, 1)));
    // A leftover figure is put in the label by hand. Had the label been empty from the start, the
    // test could not tell clearing it from leaving it alone.
    Find<QLabel>("GrossReturn")->setText("1.00");
    ExamineAt("30");
    ExpectFigures(MainFigures{});
    QTest::mouseClick(Button(3), Qt::LeftButton);
    EXPECT_FALSE(Find("ReturnFrame")->isVisible()) << "Cancel takes the frame away too";
    ExpectListState();
}

TEST_F(CurrentReturnFixture, TheAdditionalTaxIsEmptyWithoutEstimatedRates) {
    OpenSample();
    session.selection.Grant = -1;
    // Again a leftover value, so that an empty result proves the row was cleared. Without
    // estimated rates the tax is shown as nothing at all and not as 0.00, while the gross return
    // still has its figure.
    Find<QLabel>("AddTax")->setText("9.99");
    ExamineAt("30");
    EXPECT_FALSE(session.account.HasEstimates);
    EXPECT_FALSE(Figure("GrossReturn").isEmpty());
    EXPECT_TRUE(Figure("AddTax").isEmpty());
    Continue();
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
    EXPECT_EQ(session.selection.Date, Date(7, 1, 1997));
    // The caption changes together with the date: the window loaded with Today's Date, and a
    // chosen date is announced as Selected Date. The day is written with two digits, 01 for the 1
    // that was typed.
    EXPECT_EQ(Find<QLabel>("DateDisplayed")->text(), "Selected Date: Tuesday, 01 July 1997");
    ExpectListState();
}

}  // namespace
}  // namespace vestora
