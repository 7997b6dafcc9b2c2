// The Summary window offscreen: what it shows for each choice (always the
// core's summary), how it closes, and its two ways of printing.
#include "windows/summary.h"

// Before Qt, whose "slots" keyword the fixture uses as a name.
#include "support/work_file_fixture.h"

#include "dialog_accounts.h"
#include "widgets/run_modal.h"
#include "forms/transaction_window.h"
#include "model/messages.h"
#include "reports/summary.h"
#include "forms/summary.h"
#include "session.h"
#include "storage/file_layer.h"
#include "support/accessible_action.h"
#include "support/account_builder.h"
#include "support/file_dialog_runner.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/window_runner.h"

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::ScriptedPrompt;
using testing::TaxRates;
using testing::TempDir;

// Object names of the sixteen figure labels. CoreFigures lists the same figures in the same order,
// and the two lists are compared place by place, so a change to one needs the same change in the
// other.
const char* const kFigureNames[] = {
    "OptExer",    "OptKept",      "OptSold",     "GrossRet",     "FedTaxWith",   "FedEst",
    "StateTaxWith", "StateTaxEst", "CityTaxWith", "CityTaxEst",  "OtherTaxWith", "OtherTaxEst",
    "TotalTaxWith", "TotalTaxEst", "BrokerFees",  "NetRet"};

// Flattens the core's figures into the order of kFigureNames, so one vector comparison covers them
// all and a failure prints both lists.
std::vector<std::string> CoreFigures(const SummaryFigures& f) {
    return {f.OptExer,      f.OptKept,      f.OptSold,     f.GrossRet,   f.FedTaxWith,
            f.FedEst,       f.StateTaxWith, f.StateTaxEst, f.CityTaxWith, f.CityTaxEst,
            f.OtherTaxWith, f.OtherTaxEst,  f.TotalTaxWith, f.TotalTaxEst, f.BrokerFees,
            f.NetRet};
}

// Looks the control up by object name and class, at any depth in the window. A miss is reported by
// name but does not stop the test: null is returned, and most callers dereference it at once.
template <class T>
T* Find(QWidget& window, const char* name) {
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Reads the label texts as displayed, so the comparison with the core also covers the formatting
// of each figure.
std::vector<std::string> ShownFigures(QWidget& window) {
    std::vector<std::string> shown;
    for (const char* name : kFigureNames) shown.push_back(Find<QLabel>(window, name)->text().toStdString());
    return shown;
}

// Joins the three heading labels with single spaces, as the tests join the core's GrantName,
// ForLabel and YearLabel. A full heading reads "Options A for 1995".
std::string Heading(QWidget& window) {
    return (Find<QLabel>(window, "GrantLabel")->text() + " " + Find<QLabel>(window, "ForLabel")->text() +
            " " + Find<QLabel>(window, "YearLabel")->text())
        .toStdString();
}

// On the option's circle: a click beside its caption would miss it.
void ClickOption(QRadioButton* option) {
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

void DoubleClick(QListWidget* list, int row) {
    // A fatal check leaves this helper only; the calling test goes on and fails at its next
    // comparison.
    ASSERT_LT(row, list->count());
    // The rectangle is in the viewport's coordinates, which is why the mouse events go to the
    // viewport and not to the list itself.
    const QRect rect = list->visualItemRect(list->item(row));
    // As a person double-clicks: a press that selects, then the double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Binary mode keeps line ends as they were written, so the text can be compared byte for byte. A
// file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs ShowSummary with its modal windows scripted.
class SummaryWindowTest : public ::testing::Test {
protected:
    // Puts the fault-injecting file system between the session and the disk, then installs an
    // account with two grants. File operations go through to the disk until a test asks for a
    // failure.
    SummaryWindowTest() : faulty(disk), session(prompt), runner(QStringLiteral("Summary")) {
        session.SetFileSystem(faulty);
        testing::Install(session, testing::TwoGrantAccount());
        session.startup.StartDir = dir.path().string();
    }
    // Fails a test that queued an answer nobody asked for, so a message that never came up is
    // noticed even where the test does not look at the prompt.
    ~SummaryWindowTest() override {
        EXPECT_TRUE(prompt.ScriptDone()) << "the prompt's script was not used up";
    }

    // The script is handed over before the window is shown, because ShowSummary is modal and does
    // not return while the window is open. The final check matters: if the window never appeared,
    // none of the expectations inside the script would have run.
    void Open(std::function<void(QDialog&)> script) {
        runner.Script(std::move(script));
        windows::ShowSummary(session, nullptr, [this](int topic) { helpTopics.push_back(topic); });
        EXPECT_TRUE(runner.Ran()) << "the summary was not shown";
    }

    // The order of these members is the order of construction: the faulty layer wraps the disk and
    // the session takes the prompt, so disk and prompt have to come first.
    TempDir dir;
    ScriptedPrompt prompt;
    PosixFileSystem disk;
    FaultyFileSystem faulty;
    Session session;
    testing::WindowRunner runner;
    // Other names for the runner's own queues, so they must follow the runner. A test pushes one
    // step for each file or print dialog it expects, before it opens the window; a print step also
    // returns the dialog's result.
    std::deque<std::function<void(QFileDialog&)>>& fileSteps = runner.fileSteps;
    std::deque<std::function<int(QPrintDialog&)>>& printSteps = runner.printSteps;
    std::vector<int> helpTopics;
};

TEST_F(SummaryWindowTest, OpensWithAllGrantsForAllYears) {
    SummaryWindowState core;
    // The expected figures come from the core's opening state for the same account, not from
    // numbers written into the test.
    OpenSummary(session.account, core);
    Open([&](QDialog& w) {
        EXPECT_EQ(w.windowTitle(), "Summary of Exercised Options");
        EXPECT_EQ(Heading(w), "All grants for all years");
        EXPECT_EQ(ShownFigures(w), CoreFigures(core.Figures));
        EXPECT_TRUE(Find<QRadioButton>(w, "Grants0")->isChecked());
        EXPECT_TRUE(Find<QRadioButton>(w, "Years0")->isChecked());
        // While "all" is chosen on both sides, neither list can be used.
        EXPECT_FALSE(Find<QListWidget>(w, "GrantList")->isEnabled());
        EXPECT_FALSE(Find<QListWidget>(w, "YearList")->isEnabled());
        QListWidget* years = Find<QListWidget>(w, "YearList");
        // Fatal, because items 0 and 3 are read next. It leaves the script, not the test function
        // around it.
        ASSERT_EQ(years->count(), 4);
        EXPECT_EQ(years->item(0)->text(), "1992");
        EXPECT_EQ(years->item(3)->text(), "1995");
        // The list shows the full name, with its ampersand as a plain character. The heading cuts
        // the same name to fifteen characters.
        EXPECT_EQ(Find<QListWidget>(w, "GrantList")->item(1)->text(), "R&D Bonus Options Plan");

        // ModeSelect: Exit (the default) in Add's place, Help, and the two
        // printing buttons; the rest of the set is hidden.
        struct Shown {
            const char* name;
            const char* caption;
            bool visible;
            int topic;
        };
        // A null caption means the text of a hidden button is not checked. The topics are 1260
        // plus the button's number, except Button10, which has 1279 and not 1270.
        const Shown buttons[] = {
            {"Button0", nullptr, false, 1260}, {"Button1", nullptr, false, 1261},
            {"Button7", "E&xit", true, 1267},  {"Button2", "&Help", true, 1262},
            {"Button9", "&Print Form", true, 1269}, {"Button10", "Print to &File", true, 1279},
        };
        for (const Shown& b : buttons) {
            QPushButton* button = Find<QPushButton>(w, b.name);
            EXPECT_EQ(button->isVisible(), b.visible) << b.name;
            if (b.caption) {
                EXPECT_EQ(button->text(), b.caption) << b.name;
            }
            EXPECT_EQ(button->property("helpTopic").toInt(), b.topic) << b.name;
        }
        // As the default button, Exit also answers Return pressed on an option.
        EXPECT_TRUE(Find<QPushButton>(w, "Button7")->isDefault());
        for (const char* name : {"Grants0", "Grants1", "GrantList"})
            EXPECT_EQ(Find<QWidget>(w, name)->property("helpTopic").toInt(), 1245) << name;
        for (const char* name : {"Years0", "Years1", "YearList"})
            EXPECT_EQ(Find<QWidget>(w, name)->property("helpTopic").toInt(), 1246) << name;
        // A figure is read as its caption and its value.
        QLabel* fedEst = Find<QLabel>(w, "FedEst");
        // The label's own text is just the value, so a screen reader needs the caption put in
        // front of it to tell which figure it is reading.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(fedEst)->text(QAccessible::Name),
                  "Federal: Est. Add'l. " + fedEst->text());
    });
}

// The steps build on each other: window and core state both carry on from the step before. A step
// moved or left out changes what the later ones compare.
TEST_F(SummaryWindowTest, EveryChoiceShowsTheCoresSummary) {
    // Each step clicks or double-clicks in the window and does the same to a
    // state of the core's own; the window must then show exactly that state.
    struct Step {
        const char* name;
        std::function<void(QDialog&)> click;
        std::function<void(SummaryWindowState&)> core;
    };
    const Account& a = session.account;
    auto radio = [](const char* name) {
        return [name](QDialog& w) { ClickOption(Find<QRadioButton>(w, name)); };
    };
    // Returns a click to be run later, since no window exists yet while the steps are being
    // listed.
    auto pick = [](const char* list, int row) {
        return [list, row](QDialog& w) { DoubleClick(Find<QListWidget>(w, list), row); };
    };
    std::vector<Step> steps = {
        {"select grant", radio("Grants1"), [](SummaryWindowState& s) { SummarySelectGrantClicked(s); }},
        {"first grant", pick("GrantList", 0), [&](SummaryWindowState& s) { SummaryGrantChosen(a, s, 0); }},
        {"second grant", pick("GrantList", 1), [&](SummaryWindowState& s) { SummaryGrantChosen(a, s, 1); }},
        {"select year", radio("Years1"), [](SummaryWindowState& s) { SummarySelectYearClicked(s); }},
    };
    // Rows 0 to 3 stand for 1992 to 1995. The second grant is still chosen at this point, so these
    // years are summed for that grant.
    for (int row = 0; row < 4; ++row) {
        const std::string year = std::to_string(1992 + row);
        // The year is captured by value because the string is gone when the loop body ends, long
        // before the step runs. The account outlives the steps and can be held by reference.
        steps.push_back({"a year of the second grant", pick("YearList", row),
                         [&a, year](SummaryWindowState& s) { SummaryYearChosen(a, s, year); }});
    }
    // The year stays chosen when the grants go back to "all", so this step shows 1995 for all
    // grants.
    steps.push_back({"all grants in one year", radio("Grants0"),
                     [&](SummaryWindowState& s) { SummaryAllGrantsClicked(a, s); }});
    for (int row = 0; row < 4; ++row) {
        const std::string year = std::to_string(1992 + row);
        steps.push_back({"a year of all grants", pick("YearList", row),
                         [&a, year](SummaryWindowState& s) { SummaryYearChosen(a, s, year); }});
    }
    steps.push_back({"all years again", radio("Years0"), [&](SummaryWindowState& s) { SummaryAllYearsClicked(a, s); }});

    SummaryWindowState core;
    OpenSummary(a, core);
    Open([&](QDialog& w) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.click(w);
            // The core state moves after each click and all parts are compared at once, so a
            // mismatch is pinned to the step that caused it by the trace name.
            step.core(core);
            EXPECT_EQ(ShownFigures(w), CoreFigures(core.Figures));
            EXPECT_EQ(Heading(w), core.GrantName + " " + core.ForLabel + " " + core.YearLabel);
            // Whether a list can be used is part of the core's state too; the window has to follow
            // it and not decide for itself.
            EXPECT_EQ(Find<QListWidget>(w, "GrantList")->isEnabled(), core.GrantListEnabled);
            EXPECT_EQ(Find<QListWidget>(w, "YearList")->isEnabled(), core.YearListEnabled);
        }
    });
}

TEST_F(SummaryWindowTest, TheHeadingShowsFifteenCharactersOfTheNameAsTyped) {
    Open([&](QDialog& w) {
        ClickOption(Find<QRadioButton>(w, "Grants1"));
        DoubleClick(Find<QListWidget>(w, "GrantList"), 1);
        // Fifteen characters counting the ampersand and both spaces. The ampersand must appear as
        // typed and not turn into an underlined shortcut letter.
        EXPECT_EQ(Find<QLabel>(w, "GrantLabel")->text(), "R&D Bonus Optio");
        EXPECT_EQ(Heading(w), "R&D Bonus Optio for all years");
    });
}

// The options by a screen reader's action, the lists by Enter and Space, as
// a click and a double-click choose them.
TEST_F(SummaryWindowTest, TheKeyboardAndAScreenReaderChooseAsTheMouseDoes) {
    SummaryWindowState core;
    OpenSummary(session.account, core);
    Open([&](QDialog& w) {
        // Triggers the control through its accessibility interface, with no mouse or key event, so
        // code that listened for real clicks alone would be caught here.
        const auto act = [](QWidget* option) { testing::DoAccessibleAction(option); };
        QListWidget* grants = Find<QListWidget>(w, "GrantList");
        QListWidget* years = Find<QListWidget>(w, "YearList");
        act(Find<QRadioButton>(w, "Grants1"));
        EXPECT_TRUE(grants->isEnabled()) << "the action enables the list as a click does";
        // A single click on the second grant must leave the heading alone; it takes a
        // double-click, Enter or Space to choose.
        const QRect rect = grants->visualItemRect(grants->item(1));
        QTest::mouseClick(grants->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(Heading(w), "All grants for all years") << "a single click chooses nothing";
        grants->setFocus();
        // Row 0 is made current so that Down lands on row 1, the second grant. Moving is not yet
        // choosing: Return does that.
        grants->setCurrentRow(0);
        QTest::keyClick(grants, Qt::Key_Down);
        QTest::keyClick(grants, Qt::Key_Return);
        EXPECT_EQ(Heading(w), "R&D Bonus Optio for all years");
        EXPECT_TRUE(w.isVisible()) << "Enter in the list does not close the window";
        QTest::keyClick(grants, Qt::Key_Up);
        QTest::keyClick(grants, Qt::Key_Space);
        EXPECT_EQ(Heading(w), "Options A for all years");

        act(Find<QRadioButton>(w, "Years1"));
        ASSERT_TRUE(years->isEnabled());
        years->setFocus();
        years->setCurrentRow(3);
        // Key_Enter is the key on the number pad and Key_Return the main one; between them the two
        // lists cover both.
        QTest::keyClick(years, Qt::Key_Enter);
        EXPECT_EQ(Heading(w), "Options A for 1995");
        // Going back to all grants disables the grant list but keeps 1995, as the heading shows.
        act(Find<QRadioButton>(w, "Grants0"));
        EXPECT_FALSE(grants->isEnabled());
        EXPECT_EQ(Heading(w), "All grants for 1995");
        // Built by the shortest way, all grants and then 1995, without the grants visited above.
        // Equal figures show that the result depends on the present choice and not on the path to
        // it.
        SummaryWindowState expected;
        OpenSummary(session.account, expected);
        SummarySelectYearClicked(expected);
        SummaryYearChosen(session.account, expected, "1995");
        EXPECT_EQ(ShownFigures(w), CoreFigures(expected.Figures));
        EXPECT_TRUE(w.isVisible());
    });
    EXPECT_TRUE(prompt.shown.empty());
}

// Covers the state between clicking the select-grant option and choosing a grant, when there is
// nothing to sum. Each of the other choices must leave heading and figures as they were.
TEST_F(SummaryWindowTest, WithNoGrantChosenTheOtherChoicesDoNotFail) {
    SummaryWindowState core;
    OpenSummary(session.account, core);
    Open([&](QDialog& w) {
        ClickOption(Find<QRadioButton>(w, "Grants1"));
        EXPECT_EQ(ShownFigures(w), CoreFigures(core.Figures)) << "the last figures stay";
        ClickOption(Find<QRadioButton>(w, "Years1"));
        // Row 1 is 1993. It is chosen while no grant is, so the heading does not take it up.
        DoubleClick(Find<QListWidget>(w, "YearList"), 1);
        ClickOption(Find<QRadioButton>(w, "Years0"));
        EXPECT_EQ(Heading(w), "All grants for all years") << "nothing is computed without a grant";
        EXPECT_EQ(ShownFigures(w), CoreFigures(core.Figures));
        // The first real choice of a grant brings the summary back, for all years, because that
        // option was clicked last.
        DoubleClick(Find<QListWidget>(w, "GrantList"), 0);
        EXPECT_EQ(Heading(w), "Options A for all years");
    });
    EXPECT_TRUE(prompt.shown.empty());
}

// Exit, Escape and the close box are tested with the other dialogs' closing.
TEST_F(SummaryWindowTest, EnterOnAnOptionClosesAndChangesNothing) {
    // Values other than the opening ones give the window something to disturb. Account and
    // selection are copied before it opens and compared after it closes.
    session.selection.Grant = 2;
    session.account.CurrentTrans = 3;
    const Account before = session.account;
    const Selection selectionBefore = session.selection;
    Open([&](QDialog& w) {
        ClickOption(Find<QRadioButton>(w, "Grants1"));
        DoubleClick(Find<QListWidget>(w, "GrantList"), 1);
        Find<QRadioButton>(w, "Years0")->setFocus();
        // Return goes to whatever holds the focus, here an option, and from there closes the
        // window. Return inside a list chooses a row and leaves the window open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_TRUE(testing::SameAccount(session.account, before));
    EXPECT_TRUE(testing::SameSelection(session.selection, selectionBefore));
}

TEST_F(SummaryWindowTest, HelpOpensTopic609) {
    Open([&](QDialog& w) { QTest::mouseClick(Find<QPushButton>(w, "Button2"), Qt::LeftButton); });
    // 609 is the topic of the window as a whole, not one of the controls' own topics, and it is
    // asked for exactly once.
    EXPECT_EQ(helpTopics, std::vector<int>{609});
}

// The controls "&Print Form" leaves out of the image.
const char* const kPrintHidden[] = {"Button7", "Button2", "Button9", "Button10", "GrantsFrame", "YearFrame"};

// The controls are hidden while the print dialog is up and must be back afterwards, whether
// printing succeeded, failed or was cancelled.
TEST_F(SummaryWindowTest, PrintFormLeavesOutTheControlsAndShowsThemAgain) {
    const std::string pdf = dir / "summary.pdf";
    struct Case {
        const char* name;
        std::string output;  // "" cancels the dialog
        bool printed;
        bool failed;
        bool byKey = false;  // the desktop's Print key, Ctrl+P, instead of the button
    };
    // The refusal is made with an output path in a folder that does not exist, so it needs no real
    // printer.
    const Case cases[] = {
        {"cancelled", "", false, false},
        {"to a PDF file", pdf, true, false},
        {"to a PDF file by Ctrl+P", pdf, true, false, true},
        {"a printer that refuses", dir / "missing/summary.pdf", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Queued for the failing case alone; an answer left over in the other cases would fail the
        // fixture's last check.
        if (c.failed) prompt.Answering(Answer::Ok);
        printSteps.push_back([&](QPrintDialog& d) {
            // The print dialog's parent is the summary window, which lets this step look at it at
            // the moment of printing.
            QWidget* summary = d.parentWidget();
            // Not a fatal check, because those need a function that returns nothing and this step
            // returns the dialog's result. Hence the separate test for null.
            EXPECT_NE(summary, nullptr);
            if (summary) {
                for (const char* name : kPrintHidden)
                    EXPECT_FALSE(Find<QWidget>(*summary, name)->isVisible()) << name;
                EXPECT_TRUE(Find<QLabel>(*summary, "NetRet")->isVisible());
            }
            // Both returns are turned into int so that the lambda has one return type.
            if (c.output.empty()) return int(QDialog::Rejected);
            d.printer()->setOutputFormat(QPrinter::PdfFormat);
            d.printer()->setOutputFileName(QString::fromStdString(c.output));
            return int(QDialog::Accepted);
        });
        Open([&](QDialog& w) {
            // Ctrl+P goes to the window itself and has to lead to the same dialog as the button.
            if (c.byKey) QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
            else QTest::mouseClick(Find<QPushButton>(w, "Button9"), Qt::LeftButton);
            for (const char* name : kPrintHidden)
                EXPECT_TRUE(Find<QWidget>(w, name)->isVisible()) << name;
        });
        // Checked after every case: the file exists only where the case says it was printed.
        EXPECT_EQ(std::filesystem::exists(pdf), c.printed);
        if (c.failed) {
            ASSERT_EQ(prompt.shown.size(), 1u);
            // Only the start of the message is compared; whatever follows it is left open.
            EXPECT_EQ(prompt.shown[0].text.rfind("Unable to print.", 0), 0u);
        }
        // Prompts and file are cleared so that the next case cannot pass or fail on what this one
        // left.
        prompt.shown.clear();
        std::filesystem::remove(pdf);
    }
}

using testing::WindowRunner;

TEST_F(SummaryWindowTest, PrintToFileWritesTheFiguresShown) {
    // The account's own file name and folder are set so the end of the test can show that saving a
    // printout under another name does not change them.
    session.file.FileName = "plan.kvt";
    session.file.FilePath = "/accounts/";
    SummaryWindowState core;
    OpenSummary(session.account, core);
    // The same two choices are made on the core state as in the window below, so the file is
    // expected to hold the second grant for all years.
    SummarySelectGrantClicked(core);
    SummaryGrantChosen(session.account, core, 1);
    std::string title;
    fileSteps.push_back([&](QFileDialog& d) {
        title = d.windowTitle().toStdString();
        // The name is typed without an ending; the file is then read back as summary.csv.
        WindowRunner::TypeName(d, dir / "summary");
    });
    Open([&](QDialog& w) {
        ClickOption(Find<QRadioButton>(w, "Grants1"));
        DoubleClick(Find<QListWidget>(w, "GrantList"), 1);
        QTest::mouseClick(Find<QPushButton>(w, "Button10"), Qt::LeftButton);
        EXPECT_TRUE(w.isVisible());
    });
    EXPECT_EQ(title, "File Print");
    EXPECT_EQ(ReadText(dir / "summary.csv"), SummaryFileText(core));
    // The first 31 characters are the heading in quotes: 15 for the cut name, 14 for " for all
    // years" and 2 for the quote marks.
    EXPECT_EQ(ReadText(dir / "summary.csv").substr(0, 31), "\"R&D Bonus Optio for all years\"");
    EXPECT_EQ(session.file.FileName, "plan.kvt");
    EXPECT_EQ(session.file.FilePath, "/accounts/");
}

// Print to File onto any file that exists asks message 19 first: Cancel
// writes nothing, OK replaces it.
TEST_F(SummaryWindowTest, PrintToFileAsksBeforeReplacingAnExistingFile) {
    SummaryWindowState core;
    OpenSummary(session.account, core);
    // This name has an ending of its own, and the file is read back under exactly that name. The
    // question is therefore asked for account files as well as for .csv files.
    const std::string target = dir / "victim.kvt";
    { std::ofstream(target) << "kept"; }
    // Two identical steps, one for each press of the button.
    fileSteps.push_back([&](QFileDialog& d) { WindowRunner::TypeName(d, target); });
    fileSteps.push_back([&](QFileDialog& d) { WindowRunner::TypeName(d, target); });
    prompt.Answering(Answer::Cancel).Answering(Answer::Ok);
    std::string afterCancel;
    Open([&](QDialog& w) {
        QTest::mouseClick(Find<QPushButton>(w, "Button10"), Qt::LeftButton);
        // Read between the two presses, because the second one replaces the content.
        afterCancel = ReadText(target);
        QTest::mouseClick(Find<QPushButton>(w, "Button10"), Qt::LeftButton);
    });
    EXPECT_EQ(afterCancel, "kept");
    ASSERT_EQ(prompt.shown.size(), 2u);
    for (const auto& shown : prompt.shown) {
        // The question names the file by its full path, the same both times.
        EXPECT_EQ(shown.text, MessageText(19) + target);
        EXPECT_EQ(shown.style, Style::Information + Style::OkCancel);
    }
    EXPECT_EQ(ReadText(target), SummaryFileText(core));
}

TEST_F(SummaryWindowTest, PrintToFileCancelledOrRefusedWritesNothing) {
    session.file.FileName = "plan.kvt";
    session.file.FilePath = "/accounts/";
    { std::ofstream(dir / "old.csv") << "old"; }
    // Cancelled.
    fileSteps.push_back([](QFileDialog& d) { d.reject(); });
    // A file that cannot be made: the disk error, then message 22 naming it.
    fileSteps.push_back([&](QFileDialog& d) { WindowRunner::TypeName(d, dir / "old.csv"); });
    // The answers in the order they are used: OK to replacing old.csv, Cancel to the disk error,
    // OK to message 22. The cancelled dialog asks nothing.
    prompt.Answering(Answer::Ok).Answering(Answer::Cancel).Answering(Answer::Ok);
    Open([&](QDialog& w) {
        QTest::mouseClick(Find<QPushButton>(w, "Button10"), Qt::LeftButton);
        // Set after the first press and counted from the opens made so far, so the next open is
        // the one that fails, however many came before it.
        faulty.FailCall(IoOp::Open, faulty.Calls(IoOp::Open) + 1, EACCES, 1000);
        QTest::mouseClick(Find<QPushButton>(w, "Button10"), Qt::LeftButton);
        EXPECT_TRUE(w.isVisible()) << "the window stays";
    });
    // Fatal, because three entries are read by index below.
    ASSERT_EQ(prompt.shown.size(), 3u);
    EXPECT_EQ(prompt.shown[0].text, MessageText(19) + (dir / "old.csv"));
    EXPECT_EQ(prompt.shown[1].title, "Disk Errors");
    // Message 22 gives the bare file name, while the question before it gave the full path.
    EXPECT_EQ(prompt.shown[2].text, MessageText(22) + "\r\nold.csv");
    EXPECT_EQ(prompt.shown[2].style, 48);
    EXPECT_EQ(ReadText(dir / "old.csv"), "old");
    // The folder holds old.csv and nothing else, so the failed write left no partial or temporary
    // file behind, and the old content is still there.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.csv"});
    EXPECT_EQ(session.file.FileName, "plan.kvt");
    EXPECT_EQ(session.file.FilePath, "/accounts/");
}

}  // namespace
}  // namespace vestora
