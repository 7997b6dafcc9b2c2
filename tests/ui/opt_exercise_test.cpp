/*
 * Drives the exercise window through planning, what-if analysis, printing, and changing, deleting,
 * viewing and adjusting recorded exercises. Entries go into the window box by box with Enter.
 * Where figures matter, the same texts also go through the core's Accept calls into a separate
 * ExerciseWindowState, and the labels on screen must equal the core's. A grant has to be chosen
 * before the values, and a recorded exercise has to be the current transaction before its window
 * opens.
 */
#include "support/work_file_fixture.h"

#include "windows/opt_exercise.h"

#include "widgets/run_modal.h"
#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::ButtonColumn;
using testing::ColumnOf;
using testing::Date;
using testing::Money;
using testing::Press;
using testing::ScriptedModals;
using testing::ShowActive;
using testing::WorkFileFixture;

// Alpha: 1,000 options at 10.00 from 01/01/1994, Beta: 500 at 4.00 from
// 01/01/1995, both vested at once; a tax record from 01/01/1994.
struct ExerciseAccount : WorkFileFixture {
    // The grants are added in this order so that they get the numbers held in alpha and beta. The
    // date selected last lies after both grants and is the one a new exercise window proposes.
    ExerciseAccount() {
        Transaction tax;
        tax.Kind = TransKind::Tax;
        tax.TransDate = Date(1, 1, 1994);
        tax.FedWithheld = 0.28f;
        tax.StateWithheld = 0.05f;
        // Higher than the 28 percent withheld, so the estimated tax differs from the withholding
        // and a mix-up of the two figures would show.
        tax.FedEstimated = 0.33f;
        EXPECT_GT(AddTransaction(session, tax), 0);
        AddGrant("Alpha", Date(1, 1, 1994), 1000, 10);
        AddGrant("Beta", Date(1, 1, 1995), 500, 4);
        selection().Date = Date(3, 1, 1995);
    }
    // An initial percentage of 1 is the whole grant, as rates are stored as fractions. The final
    // date lies about ten years on, well after the dates the tests use.
    std::int16_t AddGrant(const char* name, DateSerial date, std::int32_t quantity, double price) {
        Transaction t;
        t.Kind = TransKind::Grant;
        t.Description = name;
        t.TransDate = t.GrantDate = date;
        t.FinalExerciseDate = date + 3650;
        t.Quantity = quantity;
        t.OptionPrice = Money(price);
        t.InitialPercent = 1;
        t.VestingRate = 0.25f;
        t.VestingPeriod = 12;
        return AddTransaction(session, t);
    }
    // Records an exercise without the window. It takes the number kept, while the window asks for
    // the number sold: 100 exercised with 40 kept shows as 60 to sell. The fair market value is
    // set equal to the sale price.
    std::int16_t RecordedExercise(std::int16_t grant, DateSerial date, std::int32_t exercised, std::int32_t kept,
                                  double price) {
        Transaction t;
        t.Kind = TransKind::Exercise;
        t.GrantNo = grant;
        t.TransDate = date;
        t.MarketPrice = t.FairMarketValue = Money(price);
        t.NumExercised = exercised;
        t.NumKept = kept;
        return AddTransaction(session, t);
    }
    // Grant numbers.
    static constexpr std::int16_t alpha = 1, beta = 2;
};

// Opens the window in the given mode. A slot other than 0 names the recorded exercise to show; 0
// leaves the current transaction alone, as a new exercise needs none.
struct ExerciseWindow {
    ExerciseWindow(WorkFileFixture& f, int mode, bool whatIf = false, std::int16_t slot = 0) : window(f.session) {
        if (slot) {
            // The window is not told the slot. It works on the session's current transaction, so
            // that and the record number must be set before OpenIn.
            f.account().CurrentTrans = slot;
            f.work().CurRecordNo = f.T(slot).RecordNo;
        }
        // Set before OpenIn, so that the window already opens with the buttons that belong to the
        // what-if state.
        window.SetWhatIf(whatIf);
        window.OpenIn(mode);
        ShowActive(window);
    }
    QLineEdit* Box(const char* name) { return testing::BoxOf(window, name); }
    QString Text(const char* name) { return window.findChild<QLabel*>(name)->text(); }
    bool Shown(const char* name) { return window.findChild<QWidget*>(name)->isVisible(); }
    // Return is what submits the entry; typing alone leaves the text unchecked in the box.
    void Enter(const char* box, const QString& text) {
        testing::Type(window, box, text);
        QTest::keyClick(Box(box), Qt::Key_Return);
    }
    // Rows count from 0 and grant numbers from 1, so row 0 is Alpha. Return on the list makes the
    // choice, as it does for a person using the keyboard.
    void Choose(int row) {
        auto* list = window.findChild<QListWidget*>("GrantSelect");
        list->setCurrentRow(row);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
    }
    // The figures as the person sees them.
    PlanLabels Figures() {
        // Collects the labels into the core's own type, so that a test can compare all the figures
        // in one step.
        PlanLabels l;
        l.ThisGrantLabel = Text("ThisGrantLabel").toStdString();
        std::string* fields[] = {&l.GrantPrice,   &l.NumVested,    &l.NumToKeep,    &l.GrossRet,
                                 &l.AmtWith,      &l.EstTax,       &l.NetRet,       &l.NumVestedAll,
                                 &l.NumToExerAll, &l.NumToSellAll, &l.NumToKeepAll, &l.GrossRetAll,
                                 &l.AmtWithAll,   &l.EstTaxAll,    &l.NetRetAll};
        const char* names[] = {"GrantPrice",   "NumVested",    "NumToKeep",    "GrossRet",   "AmtWith",
                               "EstTax",       "NetRet",       "NumVestedAll", "NumToExerAll", "NumToSellAll",
                               "NumToKeepAll", "GrossRetAll",  "AmtWithAll",   "EstTaxAll",  "NetRetAll"};
        // The two arrays are matched by position and the loop is bounded by names alone, so they
        // must keep the same order and length.
        for (std::size_t i = 0; i < std::size(names); ++i) *fields[i] = Text(names[i]).toStdString();
        return l;
    }
    windows::OptExercise window;
};

// A plan of one grant as the person enters it, box by box with Enter.
struct PlanRow {
    // The row in the grant list, counted from 0, not the grant number.
    int grant;
    const char* date;
    const char* sale;
    const char* exercise;
    const char* sell;
};

// The order matters: the value boxes refuse keys until a grant is chosen, the number to exercise
// is checked against what the date makes exercisable, and the number to sell against the number to
// exercise.
void EnterPlan(ExerciseWindow& w, const PlanRow& p) {
    w.Choose(p.grant);
    w.Enter("ExerDate", p.date);
    w.Enter("SalePrice", p.sale);
    // Return alone confirms whatever the box already holds, so a plan row needs no fair market
    // value.
    QTest::keyClick(w.Box("FMV"), Qt::Key_Return);
    w.Enter("NumToExer", p.exercise);
    w.Enter("NumToSell", p.sell);
}

// The same entries given straight to the core.
void CorePlan(Session& s, ExerciseWindowState& state, const PlanRow& p) {
    ExerciseGrantChosen(s, state, p.grant);
    AcceptExerDate(s, state, p.date, true);
    AcceptSalePrice(s, state, p.sale, true);
    // Passes back the text the core itself holds for this box, the counterpart of the bare Return
    // in EnterPlan.
    AcceptFMV(s, state, state.Entries.FMV, true);
    AcceptNumToExer(s, state, p.exercise, true);
    AcceptNumToSell(s, state, p.sell, true);
}

// The price is set in the selection before opening, and both the sale price and the fair market
// value start from it. The buttons listed are only those of the shared column; Calculate and Print
// are separate widgets and are checked by name.
TEST(OptExerciseWhatIf, OpensWithTheCurrentPriceAndOnlyCalculatePrintCancelHelp) {
    ExerciseAccount f;
    f.selection().Price = Money(12.5);
    ExerciseWindow w(f, ModeNew, true);
    EXPECT_EQ(w.window.windowTitle(), "Exercise Options");
    EXPECT_EQ(w.Box("ExerDate")->text(), "03/01/1995");
    EXPECT_EQ(w.Box("SalePrice")->text(), "12.50");
    EXPECT_EQ(w.Box("FMV")->text(), "12.50");
    auto* check = w.window.findChild<QCheckBox*>("WhatifCheck");
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(check->text(), "What-If Analysis (F10 to calculate)");
    EXPECT_EQ(ColumnOf(w.window).indexes, (std::vector<int>{1, 2}));
    EXPECT_FALSE(testing::ButtonOf(w.window, 0)->isVisible());
    EXPECT_TRUE(w.Shown("ButtonCalc"));
    EXPECT_TRUE(w.Shown("ButtonPrint"));
    // Both grants are fully vested on the opening date: 1000 + 500.
    EXPECT_EQ(w.Text("NumVestedAll"), "1500");
    EXPECT_EQ(w.Text("InfoLabel"), "You may exercise options from more than one grant.");
    // Calculate stands where Add All stood, and Tab reaches it after the numbers.
    EXPECT_EQ(w.window.findChild<QWidget*>("ButtonCalc")->geometry().top(),
              testing::ButtonOf(w.window, 0)->geometry().top());
    EXPECT_EQ(w.Box("NumToSell")->nextInFocusChain(), w.window.findChild<QWidget*>("ButtonCalc"));

    // Unticking the box in the open window must switch it to ordinary recording at once: Add
    // returns, Calculate and Print go, and the caption loses its F10 hint.
    check->click();
    EXPECT_EQ(check->text(), "What-If Analysis");
    EXPECT_TRUE(testing::ButtonOf(w.window, 0)->isVisible());
    EXPECT_FALSE(w.Shown("ButtonCalc"));
    EXPECT_FALSE(w.Shown("ButtonPrint"));
    EXPECT_TRUE(f.prompt.shown.empty());
}

// Two grants planned, then grant 1 chosen again: its own figures, both summed
// under "All Grants", each figure what the core gives for the same entries.
TEST(OptExerciseNew, APlanOverTwoGrantsShowsTheCoresFigures) {
    ExerciseAccount f;
    ExerciseWindow w(f, ModeNew);
    // A state of its own over the same session as the window. Both therefore see the same grants,
    // while each keeps its own plans.
    ExerciseWindowState core = OpenExerciseNew(f.session, false);
    const PlanRow rows[] = {{0, "6/1/1995", "20", "100", "60"}, {1, "6/1/1995", "20", "500", "500"}};
    // Figures are compared after each grant, so a mistake in the first plan is not hidden by the
    // second.
    for (const PlanRow& r : rows) {
        SCOPED_TRACE(r.grant);
        EnterPlan(w, r);
        CorePlan(f.session, core, r);
        EXPECT_EQ(w.Figures(), core.Figures.Labels);
    }
    EXPECT_EQ(w.Text("ThisGrantLabel"), "Beta");
    EXPECT_EQ(w.Text("NumToExerAll"), "600");
    EXPECT_EQ(w.Text("NumToSellAll"), "560");
    // A second plan for the same grant replaces the first and is not added to it: 200 + 500 gives
    // the 700 checked below, not 800.
    const PlanRow again{0, "6/1/1995", "20", "200", "100"};
    EnterPlan(w, again);
    CorePlan(f.session, core, again);
    EXPECT_EQ(w.Figures(), core.Figures.Labels);
    EXPECT_EQ(w.Text("ThisGrantLabel"), "Alpha");
    EXPECT_EQ(w.Text("NumToExerAll"), "700");
    EXPECT_EQ(w.Text("GrossRetAll").toStdString(), core.Figures.Labels.GrossRetAll);
    EXPECT_TRUE(f.prompt.shown.empty());

    // F10 and Calculate recompute the same figures.
    QTest::keyClick(w.Box("SalePrice"), Qt::Key_F10);
    EXPECT_EQ(w.Figures(), core.Figures.Labels);

    // Add All records both grants' exercises, as the core's plans hold them.
    Press(w.window, FormButton::Add);
    EXPECT_FALSE(w.window.isVisible());
    std::vector<const Transaction*> recorded;
    // Looks through all slots instead of following the chain and picks records by kind, so the
    // order in which the two were stored does not matter.
    for (const Transaction& t : f.account().Transactions)
        if (t.Kind == TransKind::Exercise) recorded.push_back(&t);
    ASSERT_EQ(recorded.size(), 2u);
    for (const Transaction* t : recorded) {
        // Plans are indexed by grant number, so each record finds its own plan whichever came
        // first.
        const ExercisePlan& plan = core.Figures.ExercisePlans[static_cast<std::size_t>(t->GrantNo)];
        EXPECT_EQ(t->NumExercised, plan.PlanExercise);
        EXPECT_EQ(t->NumKept, plan.PlanKeep);
        EXPECT_EQ(t->MarketPrice, plan.PlanSalePrice);
        EXPECT_EQ(t->TransDate, *plan.PlanDate);
    }
    EXPECT_TRUE(f.Consistent());
}

TEST(OptExerciseNew, ALowerNumberToExerciseEmptiesTheNumberToSell) {
    ExerciseAccount f;
    ExerciseWindow w(f, ModeNew);
    EnterPlan(w, {0, "6/1/1995", "20", "100", "100"});
    // Selling 100 is no longer possible with 50 exercised. The number to sell is emptied, not cut
    // down to 50, and its entered flag is cleared with it, which is why the Add below is refused.
    w.Enter("NumToExer", "50");
    EXPECT_EQ(w.Box("NumToSell")->text(), "");
    EXPECT_EQ(w.window.state().Entries.EntryFlags & EntryFlag::EnteredNumSell, 0);
    f.prompt.Answering(Answer::Ok);
    Press(w.window, FormButton::Add);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    // Only the fixed opening of the message is compared.
    EXPECT_EQ(f.prompt.shown[0].text.substr(0, 52), "You must make appropriate entries for the following:");
    EXPECT_TRUE(w.window.isVisible());
}

// Entries refused in their boxes show their message and keep the focus there.
TEST(OptExerciseNew, RefusedEntries) {
    // Each case starts from an accepted plan and spoils one box by the smallest step: the day
    // before Alpha's grant date, one more than its 1000 options, and one more than the 100 being
    // exercised.
    struct Case {
        const char* name;
        const char* box;
        const char* text;
        std::string message;
        int style;
    } cases[] = {
        {"before the grant date", "ExerDate", "12/31/1993", "You are trying to exercise options before the grant date.", 64},
        {"more than exercisable", "NumToExer", "1001", "You are trying to exercise more shares than is possible.", 48},
        {"more sold than exercised", "NumToSell", "101", "You are trying to sell more than you are exercising.", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExerciseAccount f;
        ExerciseWindow w(f, ModeNew);
        EnterPlan(w, {0, "6/1/1995", "20", "100", "40"});
        f.prompt.Answering(Answer::Ok);
        w.Enter(c.box, c.text);
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, c.message);
        EXPECT_EQ(f.prompt.shown[0].style, c.style);
        EXPECT_TRUE(w.Box(c.box)->hasFocus());
        // The refused text stays and is selected, so the next typing replaces it.
        EXPECT_EQ(w.Box(c.box)->selectedText(), c.text);
    }
}

// A date typed before any grant is chosen stays in the box, and once a grant
// is chosen it is the date the figures are made for and the exercise recorded
// on.
TEST(OptExerciseNew, ADateTypedBeforeTheGrantIsTheDateUsed) {
    ExerciseAccount f;
    // Set well away from the date typed below. If the window fell back to the selected date after
    // the grant is chosen, the box, the figures and the record would all show 1997.
    f.selection().Date = Date(1, 4, 1997);
    ExerciseWindow w(f, ModeNew);
    ExerciseWindowState core = OpenExerciseNew(f.session, false);
    f.prompt.Answering(Answer::Ok);
    // With no grant chosen there is nothing to check the date against, so this raises the message
    // answered above. The text must survive it.
    w.Enter("ExerDate", "6/1/1995");
    w.Choose(0);
    EXPECT_EQ(w.Box("ExerDate")->text(), "6/1/1995");
    w.Enter("SalePrice", "20");
    QTest::keyClick(w.Box("FMV"), Qt::Key_Return);
    w.Enter("NumToExer", "100");
    w.Enter("NumToSell", "100");
    // The core receives the grant first and then the date, the usual order. Equal figures show
    // that typing the date early makes no difference.
    CorePlan(f.session, core, {0, "6/1/1995", "20", "100", "100"});
    EXPECT_EQ(w.Figures(), core.Figures.Labels);
    Press(w.window, FormButton::Add);
    EXPECT_FALSE(w.window.isVisible());
    const Transaction* recorded = nullptr;
    for (const Transaction& t : f.account().Transactions)
        if (t.Kind == TransKind::Exercise) recorded = &t;
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->TransDate, Date(6, 1, 1995));
    for (const auto& shown : f.prompt.shown) EXPECT_EQ(shown.text, "You must first select a grant.");
}

TEST(OptExerciseNew, ValueBoxesRefuseKeysUntilAGrantIsChosen) {
    ExerciseAccount f;
    ExerciseWindow w(f, ModeNew);
    // One answer for each of the two boxes tried, since each raises its own message on its first
    // key.
    f.prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    w.Box("SalePrice")->setFocus();
    QTest::keyClicks(w.Box("SalePrice"), "1");
    w.Box("NumToExer")->setFocus();
    QTest::keyClicks(w.Box("NumToExer"), "1");
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "You must first select a grant.");
    EXPECT_EQ(f.prompt.shown[0].style, 48);
    EXPECT_EQ(f.prompt.shown[1].style, 64);
    // The key that raised the message must not reach the box.
    EXPECT_EQ(w.Box("SalePrice")->text(), "");
    EXPECT_EQ(w.Box("NumToExer")->text(), "");
}

// A what-if records nothing, whatever is pressed; Cancel and the close box
// both cancel.
TEST(OptExerciseWhatIf, RecordsNothingWhateverIsPressed) {
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        ExerciseAccount f;
        // Taken before the window opens, so it covers opening, planning, calculating, printing and
        // closing alike.
        const testing::Bytes before = f.RecordBytes();
        const std::int32_t countBefore = f.account().TransCount;
        ExerciseWindow w(f, ModeNew, true);
        // A complete plan that could be recorded, so nothing being stored is due to the what-if
        // state and not to missing entries.
        EnterPlan(w, {0, "6/1/1995", "20", "100", "60"});
        QTest::mouseClick(w.window.findChild<QPushButton*>("ButtonCalc"), Qt::LeftButton);
        QTest::keyClick(w.Box("NumToSell"), Qt::Key_F10);
        {
            ScriptedModals modals;
            // Turns the print dialog down. The scripted step lives only in this block and is gone
            // before the window is closed.
            modals.Then([](QDialog& d) { d.reject(); });
            QTest::mouseClick(w.window.findChild<QPushButton*>("ButtonPrint"), Qt::LeftButton);
        }
        // Cleared so that the check after closing shows what the closing itself does to the flag.
        f.account().AccountChanged = false;
        if (closeBox) {
            w.window.close();
        } else {
            Press(w.window, FormButton::Cancel);
        }
        EXPECT_FALSE(w.window.isVisible());
        EXPECT_TRUE(f.session.forms.FormCancelled);
        EXPECT_EQ(f.RecordBytes(), before);
        EXPECT_EQ(f.account().TransCount, countBefore);
        EXPECT_FALSE(f.account().AccountChanged);
        EXPECT_TRUE(f.prompt.shown.empty());
    }
}

// Printing leaves out what serves only the screen, prints through the print
// dialog (here into a PDF file) and shows again exactly what was visible.
TEST(OptExercisePrint, PrintsTheWindowAndShowsTheSameControlsAfterwards) {
    ExerciseAccount f;
    ExerciseWindow w(f, ModeNew, true);
    const char* controls[] = {"WhatifCheck", "InfoLabel", "Button0", "Button1", "Button2",
                              "ButtonPrint", "ButtonCalc", "GrantSelect", "GrantSelectLabel"};
    std::vector<bool> visibleBefore;
    // Taken before Print is pressed. Some of these controls are already hidden in a what-if, and
    // printing must not bring those to light when it restores the rest.
    for (const char* c : controls) visibleBefore.push_back(w.Shown(c));
    testing::TempDir dir;
    const QString pdf = QString::fromStdString((dir.path() / "exercise.pdf").string());
    std::vector<bool> visibleDuring;
    ScriptedModals modals;
    modals.Then([&](QDialog& d) {
        for (const char* c : controls) visibleDuring.push_back(w.Shown(c));
        auto& dialog = static_cast<QPrintDialog&>(d);
        // Set on the dialog's own printer, which the window prints to once the dialog is accepted;
        // no real printer is needed.
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
        d.done(QDialog::Accepted);  // as accept() does, without taking the dialog's own choices
    });
    QTest::mouseClick(w.window.findChild<QPushButton*>("ButtonPrint"), Qt::LeftButton);
    EXPECT_TRUE(modals.Done());
    // QFile reports size 0 for a file that does not exist, so this covers both a missing and an
    // empty file.
    EXPECT_GT(QFile(pdf).size(), 0);
    std::vector<bool> visibleAfter;
    for (const char* c : controls) visibleAfter.push_back(w.Shown(c));
    EXPECT_EQ(visibleAfter, visibleBefore);
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(OptExercisePrint, APrinterThatCannotPrintGivesTheReport) {
    ExerciseAccount f;
    ExerciseWindow w(f, ModeNew, true);
    ScriptedModals modals;
    modals.Then([](QDialog& d) {
        auto& dialog = static_cast<QPrintDialog&>(d);
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so the file cannot be created and printing fails only after
        // the dialog has been accepted.
        dialog.printer()->setOutputFileName("/nonexistent-folder/exercise.pdf");
        d.done(QDialog::Accepted);
    });
    f.prompt.Answering(Answer::Ok);
    QTest::mouseClick(w.window.findChild<QPushButton*>("ButtonPrint"), Qt::LeftButton);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text.substr(0, 16), "Unable to print.");
    // A failed print is reported and leaves the window open with the plan in it.
    EXPECT_TRUE(w.window.isVisible());
}

TEST(OptExerciseRecorded, EachModeShowsTheExerciseWithItsButtons) {
    struct Case {
        const char* name;
        int mode;
        // Button indexes from top to bottom; the comparison includes their order as well as which
        // ones are there.
        std::vector<int> buttons;
        bool boxes;  // the boxes (not their labels) show
        const char* info;
    } cases[] = {
        {"modify", ModeModify, {4, 1, 5, 6, 2}, true, nullptr},
        {"delete", ModeDelete, {3, 1, 5, 6, 2}, true, nullptr},
        {"view", ModeView, {5, 6, 7, 2}, false, nullptr},
        {"adjust", ModeAdjust, {4, 8, 2}, true, "You must verify these entries."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExerciseAccount f;
        const std::int16_t slot = f.RecordedExercise(f.alpha, Date(6, 1, 1995), 100, 40, 20);
        ExerciseWindow w(f, c.mode, false, slot);
        EXPECT_EQ(ColumnOf(w.window).indexes, c.buttons);
        EXPECT_FALSE(w.Shown("GrantSelect"));
        EXPECT_FALSE(w.Shown("WhatifCheck"));
        EXPECT_EQ(w.Shown("InfoLabel"), c.info != nullptr);
        if (c.info) {
            EXPECT_EQ(w.Text("InfoLabel"), c.info);
        }
        EXPECT_EQ(w.Shown("NumToExer"), c.boxes);
        // Viewing shows values in labels named after the box with "Lab" added, so the same value
        // is read from a different widget there.
        const QString exercised = c.boxes ? w.Box("NumToExer")->text() : w.Text("NumToExerLab");
        const QString date = c.boxes ? w.Box("ExerDate")->text() : w.Text("ExerDateLab");
        EXPECT_EQ(exercised, "100");
        EXPECT_EQ(date, "06/01/1995");
        // Takes no slot either: it reads the current transaction that ExerciseWindow set, so it
        // must come after the window is opened.
        const ExerciseWindowState core = OpenExerciseRecorded(f.session, c.mode);
        EXPECT_EQ(w.Figures(), core.Figures.Labels);
        EXPECT_EQ(w.Text("ThisGrantLabel"), "Alpha");
        EXPECT_TRUE(f.prompt.shown.empty());
    }
}

TEST(OptExerciseRecorded, ModifyStoresTheChangedNumbers) {
    ExerciseAccount f;
    const std::int16_t slot = f.RecordedExercise(f.alpha, Date(6, 1, 1995), 1000, 400, 20);
    ExerciseWindow w(f, ModeModify, false, slot);
    // Its own 1,000 options are exercisable again, so it can keep its number.
    EXPECT_EQ(w.Text("NumVested"), "1000");
    // The number is entered again unchanged. It would be refused if the exercise's own options
    // still counted as used, since Alpha has only 1000.
    w.Enter("NumToExer", "1000");
    w.Enter("NumToSell", "700");
    Press(w.window, FormButton::Accept);
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_EQ(f.T(slot).NumExercised, 1000);
    // The number kept is derived from the two entries: 1000 exercised less 700 sold.
    EXPECT_EQ(f.T(slot).NumKept, 300);
    EXPECT_FALSE(f.session.forms.FormCancelled);
    EXPECT_TRUE(f.Consistent());
}

// A recorded exercise's amounts show as stored (a fair market value of
// 11.888, a sale price of 12.3456), and its figures are those of the stored
// amounts: the same as the core gives for them typed into a new plan.
TEST(OptExerciseRecorded, AmountsShowAsStoredAndTheFiguresAreTheirs) {
    for (const int mode : {ModeModify, ModeAdjust}) {
        SCOPED_TRACE(mode);
        ExerciseAccount f;
        const std::int16_t slot = f.RecordedExercise(f.alpha, Date(6, 1, 1995), 100, 40, 12.3456);
        // Copies the stored fields and changes one, because RecordedExercise gives the sale price
        // and the fair market value the same amount.
        TransactionFields fields = f.T(slot);
        fields.FairMarketValue = Money(11.888);
        ASSERT_TRUE(ModifyTransaction(f.session, slot, fields));
        // Opened as a new exercise, so the core knows the amounts only from the texts typed below
        // and not from the record.
        ExerciseWindowState core = OpenExerciseNew(f.session, false);
        ExerciseWindow w(f, mode, false, slot);
        EXPECT_EQ(w.Box("SalePrice")->text(), "12.3456");
        EXPECT_EQ(w.Box("FMV")->text(), "11.888");
        ExerciseGrantChosen(f.session, core, 0);
        AcceptExerDate(f.session, core, "06/01/1995", true);
        AcceptSalePrice(f.session, core, "12.3456", true);
        AcceptFMV(f.session, core, "11.888", true);
        AcceptNumToExer(f.session, core, "100", true);
        // 100 exercised less the 40 kept in the record.
        AcceptNumToSell(f.session, core, "60", true);
        const PlanLabels shown = w.Figures();
        // Only this grant's amounts are compared. The core's plan stands beside the recorded
        // exercise, so its counts of available options may differ from those in the window.
        EXPECT_EQ(shown.GrossRet, core.Figures.Labels.GrossRet);
        EXPECT_EQ(shown.AmtWith, core.Figures.Labels.AmtWith);
        EXPECT_EQ(shown.EstTax, core.Figures.Labels.EstTax);
        EXPECT_EQ(shown.NetRet, core.Figures.Labels.NetRet);
    }
}

TEST(OptExerciseRecorded, DeleteTakesTheExerciseOut) {
    ExerciseAccount f;
    const std::int16_t slot = f.RecordedExercise(f.alpha, Date(6, 1, 1995), 100, 40, 20);
    ExerciseWindow w(f, ModeDelete, false, slot);
    f.prompt.Answering(Answer::Ok);
    // The box looks like an entry box in this mode but takes no key; the message sends the user to
    // the menu instead.
    QTest::keyClicks(w.Box("NumToExer"), "5");
    ASSERT_EQ(f.prompt.shown.size(), 1u);  // read-only
    EXPECT_EQ(f.prompt.shown[0].text, "Use commands on the Transaction menu to enter or modify data.");
    Press(w.window, FormButton::Delete);
    EXPECT_FALSE(w.window.isVisible());
    // Deleting marks the slot free, so it can be looked at again here by its old number.
    EXPECT_EQ(f.T(slot).Kind, TransKind::Free);
    EXPECT_TRUE(f.Consistent());
}

// Adjusting: Accept is refused until date, sale price and both numbers have
// been confirmed again; the fair market value need not be.
TEST(OptExerciseAdjust, AcceptWantsTheEntriesConfirmed) {
    ExerciseAccount f;
    const std::int16_t slot = f.RecordedExercise(f.alpha, Date(6, 1, 1995), 100, 40, 20);
    // A copy, not a reference, so it keeps the old values for the comparison after the refused
    // Accept.
    const Transaction before = f.T(slot);
    ExerciseWindow w(f, ModeAdjust, false, slot);
    f.prompt.Answering(Answer::Ok);
    Press(w.window, FormButton::Accept);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text,
              "Please verify these values.\rEither enter new values or move to each field and press Enter.");
    EXPECT_TRUE(w.Box("SalePrice")->hasFocus());
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_EQ(f.T(slot), before);

    // A bare Return in each box confirms the value already there. The fair market value is left
    // out on purpose, as Accept must not ask for it.
    for (const char* box : {"ExerDate", "SalePrice", "NumToExer", "NumToSell"})
        QTest::keyClick(w.Box(box), Qt::Key_Return);
    Press(w.window, FormButton::Accept);
    EXPECT_FALSE(w.window.isVisible());
    // Still the one message from the first attempt, so the second Accept raised nothing.
    EXPECT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.T(slot).NumExercised, 100);
}

// Leaving a box for Cancel, and the date box for Help, checks nothing.
TEST(OptExerciseNew, LeavingForCancelOrHelpChecksNothing) {
    ExerciseAccount f;
    ExerciseWindow w(f, ModeNew);
    w.Choose(0);
    // A date before the grant, which would be refused if leaving the box for Help checked it.
    testing::Type(w.window, "ExerDate", "12/31/1993");
    QTest::mouseClick(testing::ButtonOf(w.window, FormButton::Help), Qt::LeftButton);
    EXPECT_TRUE(f.prompt.shown.empty());
    // More than Alpha's 1000 options, so any check on the way to Cancel would raise a message. No
    // answer is queued, as none is expected.
    testing::Type(w.window, "NumToExer", "5000");
    Press(w.window, FormButton::Cancel);
    EXPECT_TRUE(f.prompt.shown.empty());
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_TRUE(f.session.forms.FormCancelled);
}

// A number beyond 32 bits gets the overflow report; the box keeps the focus.
TEST(OptExerciseNew, ANumberTooLargeGetsTheOverflowReport) {
    ExerciseAccount f;
    ExerciseWindow w(f, ModeNew);
    EnterPlan(w, {0, "6/1/1995", "20", "100", "40"});
    f.prompt.Answering(Answer::Ok);
    // Far beyond 2147483647, the largest signed 32 bit number, so it must be caught before it is
    // compared with the options available.
    w.Enter("NumToExer", "99999999999");
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text.substr(0, 34), "A value on this form is too large.");
    EXPECT_TRUE(w.Box("NumToExer")->hasFocus());
    // The 100 accepted earlier does not stay in force: the entered flag is cleared, so the old
    // number no longer counts as an entry.
    EXPECT_EQ(w.window.state().Entries.EntryFlags & EntryFlag::EnteredNumExercise, 0);
}

// Next and Prev outside viewing step along the exercises and refill the boxes.
TEST(OptExerciseRecorded, NextAndPrevStepAlongTheExercises) {
    ExerciseAccount f;
    const std::int16_t first = f.RecordedExercise(f.alpha, Date(6, 1, 1995), 100, 40, 20);
    // Belongs to the other grant, so stepping must go along all exercises by date and change the
    // grant shown as well as the boxes.
    f.RecordedExercise(f.beta, Date(7, 1, 1995), 50, 10, 22);
    ExerciseWindow w(f, ModeModify, false, first);
    Press(w.window, FormButton::Next);
    EXPECT_EQ(w.Box("ExerDate")->text(), "07/01/1995");
    EXPECT_EQ(w.Box("NumToExer")->text(), "50");
    // 50 exercised less 10 kept.
    EXPECT_EQ(w.Box("NumToSell")->text(), "40");
    EXPECT_EQ(w.Text("ThisGrantLabel"), "Beta");
    // Beta's exercise is the last one, so the second Next is refused with a message and the window
    // stays on it; Prev then leads back to the first.
    f.prompt.Answering(Answer::Ok);
    Press(w.window, FormButton::Next);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "No next transaction of this type.");
    Press(w.window, FormButton::Prev);
    EXPECT_EQ(w.Box("NumToExer")->text(), "100");
    EXPECT_EQ(f.account().CurrentTrans, first);
    EXPECT_TRUE(w.window.isVisible());
}

}  // namespace
}  // namespace vestora
