// Choosing between the two main windows: the start (the question, the
// settings, the direct start), "Use Interface Permanently" and "Switch
// Interfaces" from both windows, with a recorded process start in place of a
// real one.
#include "app/startup.h"

#include "forms/qa_dialogues.h"
#include "forms/qa_main.h"
#include "model/captions.h"
#include "session.h"
#include "session_files.h"
#include "startup_rules.h"
#include "storage/account_io.h"
#include "storage/record_edits.h"
#include "sample_account.h"
#include "support/account_builder.h"
#include "support/file_dialog_runner.h"
#include "support/form_driver.h"
#include "support/map_settings.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"
#include "windows/opt_main.h"
#include "windows/qa_main.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace vestora {
namespace {

using testing::Date;
using testing::MapSettings;
using testing::ScriptedModals;
using testing::ScriptedPrompt;
using testing::TempDir;

using testing::MapSettings;

// Notes what the settings held when each message was asked.
class NotingPrompt : public ScriptedPrompt {
public:
    // Keeps a reference, so the settings must outlive the prompt; the fixture declares them first
    // for that reason.
    explicit NotingPrompt(MapSettings& settings) : settings_(settings) {}
    Answer Show(const std::string& text, int style, const std::string& title) override {
        // Copied before the message is passed on, so each entry holds the settings as they stood
        // when the question came up, whatever was written afterwards.
        settingsWhenAsked.push_back(settings_.values);
        return ScriptedPrompt::Show(text, style, title);
    }
    std::vector<std::map<std::string, std::string>> settingsWhenAsked;

private:
    MapSettings& settings_;
};

// The grant vests a quarter after 12 months and another quarter every 12 months after that. Its
// session and prompt are private, so building a file uses up none of the calling test's script.
void MakeAccountFile(const std::string& path, std::int32_t quantity) {
    ScriptedPrompt quiet;
    Session s(quiet);
    s.SetToday(Date(6, 1, 1996));
    s.work.WorkFileDir = std::filesystem::path(path).parent_path().string();
    ASSERT_TRUE(NewAccount(s));
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = t.GrantDate = Date(1, 15, 1993);
    t.FinalExerciseDate = Date(1, 15, 2003);
    t.Quantity = quantity;
    t.OptionPrice = testing::Money(10);
    t.Description = "Grant";
    // Rates are fractions here, 0.25 for a quarter, whereas the task window's dialogue is answered
    // with 25.
    t.InitialPercent = 0.25f;
    t.InitialWait = 12;
    t.VestingRate = 0.25f;
    t.VestingPeriod = 12;
    ASSERT_GT(AddTransaction(s, t), 0);
    ASSERT_TRUE(WriteAccount(s, path));
}

// What the switch would have started.
struct StartedProcess {
    QString program;
    QStringList arguments;
    QString folder;
};

// Each Start stands for one run of the program. Session and settings live on between the starts of
// a test, so a second Start shows what the first one left behind for it.
struct FrontEndFixture : ::testing::Test {
    FrontEndFixture() : prompt(settings), session(prompt) {
        // The work folder is separate from the start folder, so account files and backups never
        // mix with the work files being counted.
        session.work.WorkFileDir = workDir.path().string();
        session.startup.StartDir = startDir.path().string();
    }
    ~FrontEndFixture() override {
        // The window is closed before the scripts are checked, so that anything its closing asks
        // still counts. Session and prompt are alive at this point.
        window = app::MainWindow{};
        EXPECT_TRUE(prompt.ScriptDone());
        EXPECT_TRUE(modals.Done());
    }

    // The start after the splash, with the argument string given.
    void Start(const std::string& arguments) {
        const CommandLine command = ParseCommandLine(arguments);
        // The session is prepared, and any file on the command line opened, before the window is
        // built from it. The fixed date keeps vested amounts constant.
        StartSession(session, command, Date(6, 1, 1996), startDir.path().string());
        window = app::OpenMainWindow(session, settings, command, [](QWidget&) {});
        // Has to be in place before a test triggers a switch, since the recorder stands in for
        // starting a real process.
        window.commands->SetProcessStarter(Starter());
        ASSERT_NE(window.widget(), nullptr);
        QApplication::setActiveWindow(window.widget());
        // Typing and focus need an active window. The wait also runs the event loop, so the window
        // may paint and do its deferred work before Start returns.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.widget()));
    }

    app::ProcessStarter Starter() {
        // Captures the fixture and looks at startFails at each call, so a test can make the start
        // fail after the window is already open.
        return [this](const QString& program, const QStringList& arguments, const QString& folder, QString& error) {
            if (!startFails.isEmpty()) {
                error = startFails;
                return false;
            }
            started.push_back({program, arguments, folder});
            return true;
        };
    }

    // Work files of this account left in its folder.
    std::size_t WorkFiles() const {
        std::size_t n = 0;
        // rfind from position 0 can match at the very beginning only, which makes it a prefix
        // test. Files that share the prefix but end in .note are left out of the count.
        for (const auto& entry : std::filesystem::directory_iterator(workDir.path()))
            if (entry.path().filename().string().rfind("KVTRA", 0) == 0 && entry.path().extension() != ".note") ++n;
        return n;
    }

    // Works on the task window only. The match is exact, so the leading space in the statement
    // texts is part of what must be passed.
    void RunStatement(const std::string& text, bool doubleClick = false) {
        auto* list = window.tasks->findChild<QListWidget*>(QStringLiteral("QAChoices"));
        const auto found = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        // visualItemRect gives viewport coordinates, which is why the clicks go to the viewport
        // and not to the list. The statement has to be scrolled into view for them to hit it.
        const QPoint at = list->visualItemRect(found.front()).center();
        if (doubleClick) {
            // A double click runs the statement by itself; after a single click the first button
            // has to be pressed.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseClick(window.tasks->findChild<QButtonGroup*>("Button")->button(0), Qt::LeftButton);
        }
    }

    TempDir workDir;
    TempDir startDir;
    // Members are destroyed in reverse order, so the window goes before the session, the session
    // before the prompt, and the prompt before the settings it refers to.
    MapSettings settings;
    NotingPrompt prompt;
    ScriptedModals modals;
    Session session;
    // Empty until Start. Afterwards either tasks or menus is set, and the tests tell by the null
    // one which window was chosen.
    app::MainWindow window;
    std::vector<StartedProcess> started;
    // While this is empty, starts are recorded; otherwise the starter refuses and reports this
    // text as the error.
    QString startFails;
};

TEST_F(FrontEndFixture, AFirstStartAnsweredYesOpensTheTaskWindowWithoutTheFirstUseMessage) {
    prompt.Answering(Answer::Yes);
    Start("");
    ASSERT_EQ(prompt.shown.size(), 1u);
    // Compared with the program's own caption, so the wording can change without breaking the
    // test.
    EXPECT_EQ(prompt.shown[0].text, CaptionText(62));
    EXPECT_EQ(prompt.shown[0].style, Style::Question + Style::YesNo);
    // Looking at the settings after the start could not show whether the key was written before or
    // after the question; the snapshot can.
    EXPECT_EQ(prompt.settingsWhenAsked[0].at(kKeyFirstUse), "1") << "written before the question";
    ASSERT_NE(window.tasks, nullptr);
    EXPECT_EQ(window.menus, nullptr);
    EXPECT_FALSE(session.startup.MenusActive);
    EXPECT_TRUE(window.tasks->isVisible());
    EXPECT_TRUE(modals.titles.empty()) << "no first-use message";
    EXPECT_EQ(settings.values.count(kKeyInterfaceChoice), 0u) << "the question is asked again next time";
}

TEST_F(FrontEndFixture, AFirstStartAnsweredNoShowsTheFirstUseMessageThenTheMenuWindow) {
    prompt.Answering(Answer::No);
    // Starts as true so that the test fails if the first-use message never appears and the handler
    // below never runs.
    bool windowShownYet = true;
    // Queued before Start because the message runs inside it; the handler is called while the
    // dialog is open.
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "FirstMessage");
        windowShownYet = false;
        // Searches all top-level widgets because window.menus is not assigned until OpenMainWindow
        // has returned.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "OptMain" && w->isVisible()) windowShownYet = true;
        // Its pages in turn, until it closes.
        auto* button = d.findChild<QPushButton*>(QStringLiteral("Button"));
        // The limit of five clicks keeps a message that fails to close from looping forever;
        // normally the loop ends when the dialog disappears.
        for (int page = 0; page < 5 && d.isVisible(); ++page) QTest::mouseClick(button, Qt::LeftButton);
    });
    Start("");
    EXPECT_FALSE(windowShownYet) << "the message comes before the window";
    ASSERT_NE(window.menus, nullptr);
    EXPECT_TRUE(session.startup.MenusActive);
    EXPECT_EQ(settings.values.at(kKeyFirstUse), "1");
    EXPECT_EQ(prompt.shown.size(), 1u);
}

TEST_F(FrontEndFixture, UseInterfacePermanentlyInTheTaskWindowMakesTheNextStartAskNothing) {
    settings.values[kKeyFirstUse] = "1";
    // The first-use key alone does not silence the question, so it still needs an answer here.
    prompt.Answering(Answer::Yes);
    Start("");
    RunStatement(" Use this interface in subsequent sessions.");
    EXPECT_EQ(prompt.shown.size(), 1u) << "no message";
    EXPECT_EQ(settings.values.at(kKeyInterfaceType), "1");
    EXPECT_EQ(settings.values.at(kKeyInterfaceChoice), "2");

    // Closing the window and starting again over the same settings map plays the next run of the
    // program.
    window = app::MainWindow{};
    Start("");
    EXPECT_NE(window.tasks, nullptr);
    EXPECT_EQ(prompt.shown.size(), 1u) << "no question at the next start";
}

TEST_F(FrontEndFixture, DirectStartsOpenTheirWindowWithoutQuestionOrMessage) {
    settings.values[kKeyFirstUse] = "1";
    const std::string file = startDir / "plan.kvt";
    MakeAccountFile(file, 1000);
    // Two blanks follow the switch here, and further down -s is joined to the path with none; both
    // forms must give the same clean path.
    Start("-m  " + file);
    ASSERT_NE(window.menus, nullptr);
    EXPECT_TRUE(session.startup.AccountOpen);
    // The two parts join without a separator, so SavedPath has to end with one.
    EXPECT_EQ(session.file.SavedPath + session.file.SavedName, file);
    EXPECT_TRUE(prompt.shown.empty());

    window = app::MainWindow{};
    Start("-x");
    ASSERT_NE(window.menus, nullptr);
    // The same session had plan.kvt open a moment ago, so this start must have cleared it.
    EXPECT_FALSE(session.startup.AccountOpen);

    window = app::MainWindow{};
    Start("-s" + file);
    ASSERT_NE(window.tasks, nullptr);
    EXPECT_TRUE(window.tasks->FullListShown());
    EXPECT_TRUE(prompt.shown.empty());
}

// The start file's backup copy waits until the window has painted, so that
// the window comes up sooner; it is then the file as read. One that cannot
// be made is told as the opening tells it, and the window keeps its account.
TEST_F(FrontEndFixture, TheStartFilesBackupIsWrittenOnceTheWindowHasPainted) {
    settings.values[kKeyFirstUse] = "1";
    const std::string file = startDir / "plan.kvt";
    const std::string backup = startDir / "plan.BAK";
    MakeAccountFile(file, 1000);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the backup fails" : "the backup is written");
        // In the second pass this removes the backup written by the first, making room for the
        // folder. In the first pass there is nothing to remove, which is not an error.
        std::filesystem::remove(backup);
        // A folder in the backup's place: no file can replace it.
        if (fails) std::filesystem::create_directory(backup);
        window = app::MainWindow{};
        // Repeats the steps of Start without its wait for the active window, which would run the
        // event loop and could let the backup be written before the check below.
        const CommandLine command = ParseCommandLine("-m " + file);
        StartSession(session, command, Date(6, 1, 1996), startDir.path().string());
        window = app::OpenMainWindow(session, settings, command, [](QWidget&) {});
        ASSERT_NE(window.menus, nullptr);
        EXPECT_TRUE(session.startup.AccountOpen);
        // In the failing pass the folder made above already exists; in the other pass nothing may
        // be there yet.
        EXPECT_EQ(std::filesystem::exists(backup), fails) << "nothing written before the first paint";
        if (fails) {
            prompt.Answering(Answer::Ok);
            // Waiting runs the event loop, which gives the window its first paint and the delayed
            // backup its turn. The pass before showed no message, so this one is at index 0.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.shown.empty(); }));
            EXPECT_EQ(prompt.shown[0].text,
                      "The account is open, but no backup copy of the file could be made (plan.BAK).");
            EXPECT_EQ(prompt.shown[0].style, Style::Information + Style::OkOnly);
            EXPECT_TRUE(std::filesystem::is_directory(backup));
            EXPECT_TRUE(window.menus->isVisible());
            EXPECT_TRUE(session.startup.AccountOpen);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(backup); }));
            EXPECT_EQ(testing::ReadFileBytes(backup), testing::ReadFileBytes(file));
            EXPECT_TRUE(prompt.shown.empty());
        }
        // No longer due in either case, so a failed backup does not stay pending.
        EXPECT_FALSE(session.file.BackupDue);
    }
}

// The save question before the switch: Cancel keeps the window and starts
// nothing; No restarts with the file as last saved; Yes saves, then restarts.
struct SwitchCase {
    Answer answer;
    // Also tells whether the old window closes, since it goes away exactly when the other one is
    // started.
    bool restarts;
    // Whether the added tax record is expected in the file on disk, not in the running session.
    bool saved;
};
struct SwitchFromMenus : FrontEndFixture, ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchFromMenus, AsksToSaveFirst) {
    const SwitchCase c = GetParam();
    settings.values[kKeyFirstUse] = "1";
    const std::string file = startDir / "plan.kvt";
    MakeAccountFile(file, 1000);
    Start("-m " + file);
    ASSERT_NE(window.menus, nullptr);
    // A change made as the windows make it: a tax record added.
    Transaction tax;
    tax.Kind = TransKind::Tax;
    tax.TransDate = Date(1, 1, 1994);
    tax.FedWithheld = 28;
    ASSERT_GT(AddTransaction(session, tax), 0);
    // The flag is set by hand because the record is added directly to the session and not through
    // a window; it is what leads to the save question.
    session.account.AccountChanged = true;
    prompt.Answering(c.answer);
    window.menus->findChild<QAction*>(QStringLiteral("ViewSwitch"))->trigger();
    EXPECT_EQ(prompt.shown.back().text, "Do you want to save the current file?");
    // A window that has handed over is hidden but not yet destroyed, so it can still be asked.
    EXPECT_EQ(window.menus->isVisible(), !c.restarts);
    ASSERT_EQ(started.size(), c.restarts ? 1u : 0u);
    if (c.restarts) {
        EXPECT_EQ(started[0].program, QCoreApplication::applicationFilePath());
        // From the menu window the switch passes -s, which opens the task window, followed by the
        // saved file as a separate argument.
        EXPECT_EQ(started[0].arguments, (QStringList{"-s", QString::fromStdString(file)}));
        EXPECT_EQ(started[0].folder, QString::fromStdString(startDir.path().string()));
        EXPECT_EQ(WorkFiles(), 0u) << "the work file goes once the other window runs";
    } else {
        EXPECT_EQ(WorkFiles(), 1u);
        // After Cancel the change is still unsaved. Clearing the flag lets the fixture close the
        // window without another question, for which no answer is queued.
        session.account.AccountChanged = false;
    }
    // What the other window will open: the file as saved.
    ScriptedPrompt quiet;
    Session reader(quiet);
    reader.work.WorkFileDir = workDir.path().string();
    ASSERT_TRUE(ReadAccount(reader, file));
    int taxRecords = 0;
    // Follows the list in date order by slot number; a slot that is not positive ends it. The
    // slots are indexes into Transactions.
    for (int slot = reader.account.FirstTrans; slot > 0; slot = reader.account.Transactions[static_cast<std::size_t>(slot)].NextByDate)
        if (reader.account.Transactions[static_cast<std::size_t>(slot)].Kind == TransKind::Tax) ++taxRecords;
    // After Cancel and after No the file holds no tax record; after Yes it holds the one added
    // above.
    EXPECT_EQ(taxRecords, c.saved ? 1 : 0);
}

// Each row gives the answer, whether the other window starts, and whether the change reaches the
// file.
INSTANTIATE_TEST_SUITE_P(Answers, SwitchFromMenus,
                         ::testing::Values(SwitchCase{Answer::Cancel, false, false}, SwitchCase{Answer::No, true, false},
                                           SwitchCase{Answer::Yes, true, true}));

TEST_F(FrontEndFixture, ASwitchThatCannotStartIsToldAndTheWindowGoesOnWithItsChanges) {
    settings.values[kKeyFirstUse] = "1";
    const std::string file = startDir / "plan.kvt";
    MakeAccountFile(file, 1000);
    Start("-m " + file);
    session.account.AccountChanged = true;
    // Set after Start and still effective, because the starter reads it when it is called.
    startFails = QStringLiteral("No such file or directory");
    // No declines the save and Ok closes the error box. Declining must not throw the changes away
    // yet, since the start that follows can still fail.
    prompt.Answering(Answer::No).Answering(Answer::Ok);
    window.menus->findChild<QAction*>(QStringLiteral("ViewSwitch"))->trigger();
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[1].text, "Unknown error. Save your work.\r\nNo such file or directory");
    EXPECT_TRUE(window.menus->isVisible());
    EXPECT_TRUE(session.account.AccountChanged) << "the changes are still there to save";
    // The work file may go once the other window runs, which did not happen here.
    EXPECT_EQ(WorkFiles(), 1u);
    EXPECT_TRUE(session.startup.AccountOpen);
    session.account.AccountChanged = false;
}

TEST_F(FrontEndFixture, TheTaskWindowSwitchesAtADoubleClickWithTheSavedAccountOnly) {
    settings.values[kKeyFirstUse] = "1";
    // No account: the menu window starts with none.
    Start("-s");
    RunStatement(" Switch to the other interface.", true);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].arguments, QStringList{"-m"});
    EXPECT_FALSE(window.tasks->isVisible());

    const std::string file = startDir / "plan.kvt";
    MakeAccountFile(file, 1000);
    // Cleared so that index 0 below is the second switch and not the first.
    started.clear();
    window = app::MainWindow{};
    Start("-s " + file);
    // The single click with the button must lead to the same switch as the double click above, now
    // with the file passed along.
    RunStatement(" Switch to the other interface.");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].arguments, (QStringList{"-m", QString::fromStdString(file)}));
}

// A person's session in the task window: the sample examined, the current
// return at a price, a new account made through the dialogue and saved, then
// the switch; the menu window started as the switch asks shows the same
// figures for the same price.
TEST_F(FrontEndFixture, APersonsSessionInTheTaskWindowCarriesOverToTheMenuWindow) {
    settings.values[kKeyFirstUse] = "1";
    {
        ScriptedPrompt quiet;
        Session maker(quiet);
        maker.SetToday(Date(6, 1, 1996));
        // Uses the same work folder as the main session, so anything left behind here would show
        // in the count of work files at the end.
        maker.work.WorkFileDir = workDir.path().string();
        ASSERT_TRUE(sample::WriteSampleAccount(maker, Date(6, 1, 1996), startDir / sample::kSampleFileName));
    }
    Start("-s");
    windows::QAMain& tasks = *window.tasks;
    auto box = [&] { return tasks.findChild<QLineEdit*>(QStringLiteral("QAGenInpText")); };
    auto figure = [&](const char* name) { return tasks.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    // Selecting everything first makes the typed text replace a proposed value instead of adding
    // to it.
    auto answer = [&](const QString& text) {
        box()->setFocus();
        box()->selectAll();
        QTest::keyClicks(box(), text);
        QTest::mouseClick(tasks.findChild<QButtonGroup*>("Button")->button(0), Qt::LeftButton);
    };
    // Accepts the value as proposed, or moves on from a page that needs no entry.
    auto next = [&] { QTest::mouseClick(tasks.findChild<QButtonGroup*>("Button")->button(0), Qt::LeftButton); };

    RunStatement(" Examine the data in the Sample stock option account.");
    ASSERT_TRUE(session.startup.AccountOpen);
    EXPECT_TRUE(tasks.FullListShown());

    RunStatement(" Examine the current return if all exercisable options sold.");
    answer(QStringLiteral("25"));
    EXPECT_TRUE(tasks.findChild<QWidget*>(QStringLiteral("ReturnFrame"))->isVisible());
    // The figures are calculated on a copy, so the account shown in the window stays as it is
    // whatever the calculation does.
    Account copy = session.account;
    const MainFigures sampleFigures = CurrentReturnFigures(copy, session.selection);
    EXPECT_EQ(session.selection.Price, testing::Money(25));
    // Rules out that the comparisons below pass because both sides are empty.
    EXPECT_FALSE(sampleFigures.GrossReturn.empty());
    EXPECT_EQ(figure("GrossReturn").toStdString(), sampleFigures.GrossReturn);
    EXPECT_EQ(figure("NetReturn").toStdString(), sampleFigures.NetReturn);
    next();
    EXPECT_FALSE(tasks.findChild<QWidget*>(QStringLiteral("ReturnFrame"))->isVisible());

    RunStatement(" Start a new stock options account.");
    answer(QStringLiteral("Hire grant"));
    answer(QStringLiteral("1/15/1993"));
    next();  // the final date proposed, ten years on
    // The same terms as in MakeAccountFile: 1000 options at 10.00, a quarter vesting after 12
    // months and a quarter every 12 months after that.
    for (const char* a : {"1000", "10", "12", "25", "25", "12"}) answer(QString::fromLatin1(a));
    // Both handlers are queued before the click that opens the two windows. Rejecting them leaves
    // the account without broker and tax records, which is why the withholding below is 0.00.
    modals.Then([](QDialog& d) { d.reject(); });
    modals.Then([](QDialog& d) { d.reject(); });
    next();  // the summary confirmed: the grant, then the broker and tax windows
    ASSERT_TRUE(session.startup.AccountOpen);
    EXPECT_EQ(session.account.GrantCount(), 1);
    EXPECT_EQ(tasks.windowTitle(), "Vestora - (untitled)");
    // Not the sample's name: a switch now would not pass the sample on as this account.
    EXPECT_TRUE(session.file.SavedName.empty());

    const std::string file = startDir / "mine.kvt";
    modals.Then([&](QDialog& d) {
        // The cast holds because saving under a new name opens a QFileDialog; the handler itself
        // receives a plain QDialog.
        auto& dialog = static_cast<QFileDialog&>(d);
        testing::FileDialogRunner::NameBox(dialog)->setText(QString::fromStdString(file));
        testing::FileDialogRunner::AcceptButton(dialog)->click();
    });
    RunStatement(" Save the current account under a new name.");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(tasks.windowTitle(), "Vestora - mine.kvt");

    RunStatement(" Examine the current return if all exercisable options sold.");
    // A quarter of 1000 vests on 1/15/1994, 1/15/1995 and 1/15/1996, and the last would come in
    // 1997, after the session's date. That gives 750 options at a gain of 20.00 each, or 15000.00.
    answer(QStringLiteral("30"));
    const QStringList shown = {figure("GrossReturn"), figure("TotalWith"), figure("NetReturn")};
    // 750 options vested by 06/01/1996 at 30.00 less 10.00; no tax or broker record.
    EXPECT_EQ(shown, (QStringList{"15000.00", "0.00", "15000.00"}));
    next();

    // The account was just saved, so no save question is expected and no answer is queued.
    RunStatement(" Switch to the other interface.");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].arguments, (QStringList{"-m", QString::fromStdString(file)}));
    EXPECT_FALSE(tasks.isVisible());
    EXPECT_EQ(WorkFiles(), 0u);

    // The other window, as the new process starts it.
    window = app::MainWindow{};
    ScriptedPrompt otherPrompt;
    // A new session and prompt, so what reaches the menu window comes from the command line, the
    // saved file and the settings, as between two processes.
    Session other(otherPrompt);
    other.work.WorkFileDir = workDir.path().string();
    QStringList joined = started[0].arguments;
    // The argument list is turned into one string and parsed again, which checks that the path
    // survives the trip to the new process.
    const CommandLine command = ParseCommandLine(app::CommandLineText(joined));
    StartSession(other, command, Date(6, 1, 1996), startDir.path().string());
    // Declared after the session it shows, so it is destroyed before it.
    app::MainWindow menus = app::OpenMainWindow(other, settings, command, [](QWidget&) {});
    ASSERT_NE(menus.menus, nullptr);
    EXPECT_EQ(menus.menus->windowTitle(), "Vestora - mine.kvt");
    auto* price = menus.menus->findChild<QLineEdit*>(QStringLiteral("CurrPrice"));
    price->setFocus();
    price->selectAll();
    QTest::keyClicks(price, "30");
    // Return commits the typed price, and the figures are read after that.
    QTest::keyClick(price, Qt::Key_Return);
    auto menuFigure = [&](const char* name) { return menus.menus->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ((QStringList{menuFigure("GrossReturn"), menuFigure("TotalWith"), menuFigure("NetReturn")}), shown);
    // The fixture's destructor checks its own prompt, not this one, so it is checked here.
    EXPECT_TRUE(otherPrompt.ScriptDone());
}

}  // namespace
}  // namespace vestora
