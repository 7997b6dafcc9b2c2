/*
 * Drives the grant window as a person does, by typing, pressing Enter and clicking, in its New,
 * Modify, Delete, View and Select modes. Where a test stores or deletes something, it usually
 * gives the same texts or slot straight to the core in a second fixture and then compares record
 * chains, accounts and selections, so the window is held to the core's result. Records must be in
 * the fixture before the window opens on them, and an answer must be queued before the key, click
 * or opening that raises its message.
 */
#include "support/work_file_fixture.h"

#include "windows/opt_conditions.h"

#include "support/account_builder.h"
#include "support/form_driver.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace vestora {
namespace {

using testing::Date;
using testing::Type;
using testing::WorkFileFixture;

// Box names in the same order as the texts in Field, since Fill pairs the two by index. A box
// added or moved here must be added or moved there, and the 9 in Fill must follow.
const char* const kBoxNames[] = {"Description",  "DateGranted",     "DropDead",
                                 "NumOpt",       "OptPrice",        "InitVestWait",
                                 "InitVestPercent", "VestSchedPercent", "VestSchedPeriod"};

// Entries that pass every check, so a test changes only the text it is about. The count and the
// price carry more decimals than are stored: 12.7 ends up as 13 and 1.23456 as 1.2346.
GrantTexts Complete() {
    GrantTexts t;
    t.Description = "Founders' grant";
    t.DateGranted = "3/7/2020";
    t.DropDead = "3/7/2030";
    t.NumOpt = "12.7";
    t.OptPrice = "1.23456";
    t.InitVestWait = "12";
    t.InitVestPercent = "25";
    t.VestSchedPercent = "25";
    t.VestSchedPeriod = "12";
    return t;
}

// Gives the text belonging to kBoxNames[i]. The reference points into t and must not outlive it; i
// is not checked and must be 0 to 8.
std::string& Field(GrantTexts& t, int i) {
    std::string* fields[] = {&t.Description,  &t.DateGranted,     &t.DropDead,
                             &t.NumOpt,       &t.OptPrice,        &t.InitVestWait,
                             &t.InitVestPercent, &t.VestSchedPercent, &t.VestSchedPeriod};
    return *fields[i];
}

// The window is already open once this is constructed, so a message raised on opening needs its
// answer queued beforehand.
struct GrantWindow : testing::OpenedForm<windows::OptConditions, WorkFileFixture> {
    using OpenedForm::OpenedForm;
    // Takes a copy because Field hands out non-const references, which lets callers pass a
    // temporary such as Complete().
    void Fill(GrantTexts texts) {
        for (int i = 0; i < 9; ++i) Type(window, kBoxNames[i], QString::fromStdString(Field(texts, i)));
    }
    // Reads the label that replaces a box where values are only shown. "(hidden)" keeps a label
    // that is not on screen apart from a visible one that is still empty, which gives "".
    QString Lab(const char* name) {
        auto* label = window.findChild<QLabel*>(QString(name) + "Lab");
        return label && label->isVisible() ? label->text() : QString("(hidden)");
    }
};

// Each row starts from Complete() and spoils it. Some rows spoil two boxes, such as a blank
// description with an empty count, or day 32 with a final date of "x"; only the first box's
// message may appear, which pins the order of the checks. The count of 2147483648 is one more than
// a signed 32 bit number can hold.
TEST(OptConditionsAdd, ChecksInOrderAndSelectsTheFirstFailingBox) {
    struct Row {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(GrantTexts&);
        const char* box;
        std::vector<std::string> messages;
        std::vector<Answer> answers = {Answer::Ok};
        // For "3/32/2020" the row names "32", because only the faulty part of the date is
        // selected.
        const char* selected = nullptr;  // the selected text; nullptr: the box's whole text
        // From 0 up, the test expects a bare caret at this position and ignores selected. The
        // empty period uses 0, while a period of "0" keeps the default and expects its text
        // selected.
        int caret = -1;                  // for a caret and no selection
    } rows[] = {
        {"blank description", [](GrantTexts& t) { t.Description = "  "; t.NumOpt = ""; }, "Description",
         {"This field requires a value: Description"}},
        {"bad grant date", [](GrantTexts& t) { t.DateGranted = "3/32/2020"; t.DropDead = "x"; }, "DateGranted",
         {"This date is invalid:  Day"}, {Answer::Ok}, "32"},
        {"bad final date", [](GrantTexts& t) { t.DropDead = "13/1/2030"; }, "DropDead",
         {"This date is invalid:  Month"}, {Answer::Ok}, "13"},
        {"final date on the grant date", [](GrantTexts& t) { t.DropDead = "3/7/2020"; }, "DropDead",
         {"The final exercise date must fall after the grant date."}},
        {"no count", [](GrantTexts& t) { t.NumOpt = ""; t.OptPrice = ""; }, "NumOpt",
         {"This field requires a value: Number of options"}},
        {"no price", [](GrantTexts& t) { t.OptPrice = ""; }, "OptPrice",
         {"This field requires a value: Price of options"}},
        {"no wait", [](GrantTexts& t) { t.InitVestWait = ""; }, "InitVestWait",
         {"This field requires a value: Initial vesting wait"}},
        {"no initial percentage", [](GrantTexts& t) { t.InitVestPercent = ""; }, "InitVestPercent",
         {"This field requires a value: Initial percentage vested"}},
        {"initial percentage above 100", [](GrantTexts& t) { t.InitVestPercent = "100.5"; }, "InitVestPercent",
         {"Percent must be between 0 and 100.\rInitial percentage vested"}},
        {"initial percentage below 1, not wanted", [](GrantTexts& t) { t.InitVestPercent = "0.5"; },
         "InitVestPercent", {"Do you want a percentage less than 1?\rInitial percentage vested"}, {Answer::No}},
        {"schedule percentage above 100", [](GrantTexts& t) { t.VestSchedPercent = "101"; }, "VestSchedPercent",
         {"Percent must be between 0 and 100.\rVesting schedule -- percent"}},
        {"no period", [](GrantTexts& t) { t.VestSchedPeriod = ""; }, "VestSchedPeriod",
         {"This field requires a value: month(s)"}, {Answer::Ok}, "", 0},
        {"a period of 0", [](GrantTexts& t) { t.VestSchedPeriod = "0"; }, "VestSchedPeriod",
         {MessageText(39) + " month(s)"}},
        {"a count beyond 32 bits", [](GrantTexts& t) { t.NumOpt = "2147483648"; }, "NumOpt",
         {"A value on this form is too large.\r\nYou may need tax accountants and lawyers instead of a calculator."}},
        {"a price beyond the money range", [](GrantTexts& t) { t.OptPrice = "1000000000000000"; }, "OptPrice",
         {"A value on this form is too large.\r\nYou may need tax accountants and lawyers instead of a calculator."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row, so no record, message or queued answer carries over from the
        // row before.
        WorkFileFixture f;
        const auto chain = f.Chain();
        GrantWindow g(f, ModeNew);
        GrantTexts texts = Complete();
        row.change(texts);
        g.Fill(texts);
        // Queued before the press, because the message is answered while Add is still running.
        for (Answer a : row.answers) f.prompt.Answering(a);
        testing::Press(g.window, FormButton::Add);
        std::vector<std::string> texts_shown;
        for (const auto& m : f.prompt.shown) texts_shown.push_back(m.text);
        // Comparing the whole list also catches a second message after the first, not only a wrong
        // text.
        EXPECT_EQ(texts_shown, row.messages);
        EXPECT_TRUE(g.window.isVisible());
        QLineEdit* box = g.Box(row.box);
        EXPECT_TRUE(box->hasFocus());
        if (row.caret >= 0) {
            EXPECT_FALSE(box->hasSelectedText());
            EXPECT_EQ(box->cursorPosition(), row.caret);
        } else {
            // Without a named part the whole text is expected to be selected, counted up to 30
            // characters. For an empty box both sides are empty.
            EXPECT_EQ(box->selectedText(), row.selected ? QString(row.selected) : box->text().left(30));
        }
        // A refused Add must leave no trace: the same chain as before opening and a transaction
        // count of 0.
        EXPECT_EQ(f.Chain(), chain);
        EXPECT_EQ(f.account().TransCount, 0);
    }
}

// The same texts go through the window into f and straight through GrantAdd into expected. Any
// difference between the two comes from the window.
TEST(OptConditionsAdd, StoresWhatTheCoresAddStores) {
    WorkFileFixture f;
    WorkFileFixture expected;
    // Set before the window opens, since a new grant proposes today as its date. The proposal
    // reads "3/7/1994", without the leading zeros that recorded dates show. Fill then replaces it.
    f.session.SetToday(Date(3, 7, 1994));
    GrantWindow g(f, ModeNew);
    EXPECT_EQ(g.Box("DateGranted")->text(), "3/7/1994");
    EXPECT_EQ(g.Box("Description")->text(), "");
    EXPECT_TRUE(g.window.findChild<QWidget*>("Reqd")->isVisible());
    EXPECT_FALSE(g.window.findChild<QWidget*>("SelectGrant")->isVisible());
    g.Fill(Complete());
    testing::Press(g.window, FormButton::Add);
    EXPECT_FALSE(g.window.isVisible());
    EXPECT_TRUE(f.prompt.shown.empty());

    GrantCheck check;
    // Both fixtures start empty and receive one grant, so the slot returned here also finds the
    // record in f.
    const std::int16_t slot = GrantAdd(expected.session, Complete(), check);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
    EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));
    // The two roundings, checked against fixed numbers because the comparison with the core could
    // not show an error common to both sides.
    EXPECT_EQ(f.T(slot).Quantity, 13);
    EXPECT_EQ(f.T(slot).OptionPrice, testing::Money(1.2346));
    EXPECT_TRUE(f.selection().HasGrants);
    EXPECT_TRUE(f.Consistent());
}

// Consent given on Enter is not remembered. A percentage such as 0.5 is asked about when its box
// is left with Enter and again when Add checks the whole form, so two answers are needed.
TEST(OptConditionsAdd, APercentageBelowOneIsAskedOnEnterAndAgainOnAdd) {
    WorkFileFixture f;
    WorkFileFixture expected;
    GrantWindow g(f, ModeNew);
    GrantTexts texts = Complete();
    texts.InitVestPercent = "0.5";
    g.Fill(texts);
    f.prompt.Answering(Answer::Yes);
    QTest::keyClick(g.Box("InitVestPercent"), Qt::Key_Return);
    // Yes lets the focus move on to the next box, as for an ordinary percentage.
    EXPECT_TRUE(g.Box("VestSchedPercent")->hasFocus());
    f.prompt.Answering(Answer::Yes);
    testing::Press(g.window, FormButton::Add);
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "Do you want a percentage less than 1?");
    EXPECT_EQ(f.prompt.shown[0].style, 48 + 4);
    // Add checks every box, so its question also names the one it means; on Enter the caption is
    // left out.
    EXPECT_EQ(f.prompt.shown[1].text, "Do you want a percentage less than 1?\rInitial percentage vested");
    // One answer is enough here, because the direct call makes only the check that belongs to Add.
    expected.prompt.Answering(Answer::Yes);
    GrantCheck check;
    GrantAdd(expected.session, texts, check);
    EXPECT_EQ(f.Chain(), expected.Chain());
}

TEST(OptConditionsKeys, TheEnterChainAndItsRefusals) {
    WorkFileFixture f;
    GrantWindow g(f, ModeNew);
    const std::pair<const char*, const char*> chain[] = {{"Description", "DateGranted"}, {"DateGranted", "DropDead"},
                                                         {"DropDead", "NumOpt"},         {"NumOpt", "OptPrice"},
                                                         {"OptPrice", "InitVestWait"},   {"InitVestWait", "InitVestPercent"},
                                                         {"InitVestPercent", "VestSchedPercent"},
                                                         {"VestSchedPercent", "VestSchedPeriod"}};
    // All boxes are filled with valid texts first, so that each Enter passes its box's check and
    // moves on without a message.
    g.Fill(Complete());
    for (const auto& [from, to] : chain) {
        // The focus is set anew for each pair, so one broken step does not make the later ones
        // fail too.
        g.Box(from)->setFocus();
        QTest::keyClick(g.Box(from), Qt::Key_Return);
        EXPECT_TRUE(g.Box(to)->hasFocus()) << from;
    }
    QTest::keyClick(g.Box("VestSchedPeriod"), Qt::Key_Return);
    // Enter in the last box only moves to the Add button; it does not press it, and the window is
    // still open below.
    EXPECT_TRUE(testing::ButtonOf(g.window, FormButton::Add)->hasFocus());
    EXPECT_TRUE(f.prompt.shown.empty());
    EXPECT_TRUE(g.window.isVisible());

    // Above 100 is refused and selected; an empty period puts the caret at the start.
    Type(g.window, "InitVestPercent", "150");
    f.prompt.Answering(Answer::Ok);
    QTest::keyClick(g.Box("InitVestPercent"), Qt::Key_Return);
    EXPECT_TRUE(g.Box("InitVestPercent")->hasFocus());
    EXPECT_EQ(g.Box("InitVestPercent")->selectedText(), "150");
    Type(g.window, "VestSchedPeriod", "");
    f.prompt.Answering(Answer::Ok);
    QTest::keyClick(g.Box("VestSchedPeriod"), Qt::Key_Return);
    EXPECT_TRUE(g.Box("VestSchedPeriod")->hasFocus());
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "Percent must be between 0 and 100.");
    EXPECT_EQ(f.prompt.shown[1].text, "This field requires a value: month(s)");
    // Number boxes take digits, ":" and "." only.
    Type(g.window, "NumOpt", "1a2-3:4.5");
    // The letter and the minus sign are dropped while the characters around them stay, so the
    // typing is filtered key by key and not refused as a whole.
    EXPECT_EQ(g.Box("NumOpt")->text(), "123:4.5");
}

TEST(OptConditionsAccept, StoresWhatTheCoresModifyStores) {
    WorkFileFixture f;
    WorkFileFixture expected;
    // Both fixtures are built by the same calls in the same order, so a slot number taken from one
    // is valid in the other.
    for (WorkFileFixture* x : {&f, &expected}) {
        x->Grant(Date(1, 1, 2019));
        x->Grant(Date(1, 1, 2021));
    }
    // The list runs by date, so its front is the grant of 2019.
    const std::int16_t slot = f.DateList().front();
    GrantWindow g(f, ModeModify, slot);
    EXPECT_EQ(g.Box("DateGranted")->text(), "01/01/2019");
    EXPECT_EQ(g.Box("NumOpt")->text(), "1000");
    GrantTexts texts = Complete();
    // Moving the date from 2019 to 2022 carries the record past the grant of 2021, so Accept has
    // to relink the chain and not just overwrite fields.
    texts.DateGranted = "6/1/2022";  // now after the other grant
    g.Fill(texts);
    testing::Press(g.window, FormButton::Accept);
    EXPECT_FALSE(g.window.isVisible());
    GrantCheck check;
    ASSERT_TRUE(GrantAccept(expected.session, slot, texts, check));
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
    EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));
    EXPECT_TRUE(f.Consistent());
}

TEST(OptConditionsAccept, NextAndPrevRefillFromTheNeighbouringGrant) {
    WorkFileFixture f;
    const std::int16_t first = f.Grant(Date(1, 1, 2019));
    // A tax record dated between the two grants. Next and Prev must step over it, since they go
    // only to transactions of the window's own type.
    f.Tax(Date(6, 1, 2019));
    const std::int16_t second = f.Grant(Date(1, 1, 2021));
    GrantWindow g(f, ModeModify, first);
    testing::Press(g.window, FormButton::Next);
    EXPECT_EQ(f.account().CurrentTrans, second);
    EXPECT_EQ(g.Box("DateGranted")->text(), "01/01/2021");
    f.prompt.Answering(Answer::Ok);
    testing::Press(g.window, FormButton::Next);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "No next transaction of this type.");
    EXPECT_EQ(f.prompt.shown[0].style, 64);
    // At the end of the list the refused step leaves the boxes as they were.
    EXPECT_EQ(g.Box("DateGranted")->text(), "01/01/2021");
    testing::Press(g.window, FormButton::Prev);
    EXPECT_EQ(f.account().CurrentTrans, first);
    EXPECT_EQ(g.Box("DateGranted")->text(), "01/01/2019");
    EXPECT_TRUE(g.window.isVisible());
}

TEST(OptConditionsDelete, RefusedWhileTransactionsRemain) {
    WorkFileFixture f;
    const std::int16_t slot = f.Grant(Date(1, 1, 2019));
    // Belongs to grant 1, the one about to be deleted, and is what blocks the deletion.
    f.Exercise(1, Date(1, 1, 2021));
    const auto chain = f.Chain();
    GrantWindow g(f, ModeDelete, slot);
    EXPECT_FALSE(g.window.findChild<QWidget*>("Reqd")->isVisible());
    f.prompt.Answering(Answer::Ok);
    testing::Press(g.window, FormButton::Delete);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    // The refusal comes before anything is changed, so the window stays open and the chain below
    // equals the one taken earlier.
    EXPECT_EQ(f.prompt.shown[0].text, "There are still transactions in this grant.\rYou must delete them first.");
    EXPECT_EQ(f.prompt.shown[0].style, 48);
    EXPECT_TRUE(g.window.isVisible());
    EXPECT_EQ(f.Chain(), chain);
}

// The exercise belongs to grant 2, so grant 1 may be deleted. What was grant 2 then becomes grant
// 1, and its exercise must follow to the new number; comparing the chains covers both.
TEST(OptConditionsDelete, RenumbersLaterGrantsAsTheCoreDoes) {
    WorkFileFixture f;
    WorkFileFixture expected;
    for (WorkFileFixture* x : {&f, &expected}) {
        x->Grant(Date(1, 1, 2019));
        x->Grant(Date(1, 1, 2020));
        x->Exercise(2, Date(1, 1, 2022));
    }
    const std::int16_t slot = f.DateList().front();
    GrantWindow g(f, ModeDelete, slot);
    testing::Press(g.window, FormButton::Delete);
    EXPECT_FALSE(g.window.isVisible());
    // Stands in for opening the window on slot: the direct call has no window, so the current
    // record is set by hand before the deletion.
    expected.account().CurrentTrans = slot;
    expected.work().CurRecordNo = expected.T(slot).RecordNo;
    ASSERT_TRUE(GrantDelete(expected.session, slot));
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
    EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));
    EXPECT_EQ(f.account().GrantCount(), 1);
}

// With the last grant gone, HasGrants must turn false and the chain must be empty.
TEST(OptConditionsDelete, TheOnlyGrantGoneLeavesNoGrant) {
    WorkFileFixture f;
    const std::int16_t slot = f.Grant(Date(1, 1, 2019));
    GrantWindow g(f, ModeDelete, slot);
    testing::Press(g.window, FormButton::Delete);
    EXPECT_FALSE(f.selection().HasGrants);
    EXPECT_TRUE(f.ChainKinds().empty());
}

// The record is built field by field so that each value tests its formatting: two digits for month
// and day, 1500 without a separator, 2.5 as "2.50", and the fraction 0.0575 as "5.75" with no
// float noise.
TEST(OptConditionsView, LabelsShowTheGrantAndADescriptionWithAmpersandsLiterally) {
    WorkFileFixture f;
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = t.GrantDate = Date(3, 7, 2020);
    t.FinalExerciseDate = Date(3, 7, 2030);
    t.Description = "R&D pool";
    t.Quantity = 1500;
    t.OptionPrice = testing::Money(2.5);
    t.InitialWait = 6;
    t.InitialPercent = 0.0575f;
    t.VestingRate = 0.25f;
    t.VestingPeriod = 3;
    const std::int16_t slot = AddTransaction(f.session, t);
    GrantWindow g(f, ModeView, slot);
    const std::pair<const char*, const char*> shown[] = {
        {"Description", "R&D pool"}, {"DateGranted", "03/07/2020"}, {"DropDead", "03/07/2030"},
        {"NumOpt", "1500"},          {"OptPrice", "2.50"},          {"InitVestWait", "6"},
        {"InitVestPercent", "5.75"}, {"VestSchedPercent", "25"},    {"VestSchedPeriod", "3"}};
    for (const auto& [box, text] : shown) {
        EXPECT_EQ(g.Lab(box), text) << box;
        // The boxes still exist while hidden, which is why their accessible names can be read
        // below.
        EXPECT_FALSE(g.Box(box)->isVisible()) << box;
        auto* label = g.window.findChild<QLabel*>(QString(box) + "Lab");
        // With plain text set, Qt does not look for markup in a description the user typed.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // Read as the box's caption and the value it shows.
        const QString heard = QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        EXPECT_TRUE(heard.startsWith(g.Box(box)->accessibleName() + " ")) << box;
        EXPECT_TRUE(heard.endsWith(QString(text))) << box;
    }
    EXPECT_FALSE(g.window.findChild<QWidget*>("Reqd")->isVisible());
    // There is no box to type in, so the focus starts on a button.
    EXPECT_TRUE(testing::ButtonOf(g.window, FormButton::Next)->hasFocus());
}

TEST(OptConditionsSelect, WithoutGrantsSaysSoAndShowsEmptyReadOnlyBoxes) {
    WorkFileFixture f;
    // Queued before the window is created, because the message is raised while it opens.
    f.prompt.Answering(Answer::Ok);
    GrantWindow g(f, ModeSelect);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "No grant information included.");
    EXPECT_EQ(f.prompt.shown[0].style, 64);
    EXPECT_FALSE(g.window.findChild<QWidget*>("SelectGrant")->isVisible());
    // Unlike viewing a grant, this case shows the boxes instead of the labels, empty and closed to
    // typing.
    for (const char* box : kBoxNames) {
        EXPECT_TRUE(g.Box(box)->isVisible()) << box;
        EXPECT_TRUE(g.Box(box)->text().isEmpty()) << box;
        EXPECT_TRUE(g.Box(box)->isReadOnly()) << box;
    }
    testing::Press(g.window, FormButton::Exit);
    EXPECT_FALSE(g.window.isVisible());
}

TEST(OptConditionsSelect, TheListOfGrantsAndADoubleClickShowsOne) {
    WorkFileFixture f;
    // Added first although it has the later date. It is therefore grant 1 and heads the list,
    // ahead of the grant of 2018, so the list cannot be in date order.
    f.Grant(Date(1, 1, 2021));
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = t.GrantDate = Date(1, 1, 2018);
    t.FinalExerciseDate = Date(1, 1, 2028);
    t.Description = "Early grant of a great length.";
    t.Quantity = 77;
    AddTransaction(f.session, t);
    GrantWindow g(f, ModeSelect);
    // Lets pending layout work finish, so that the size taken next is the settled one and a later
    // difference can come only from showing the values.
    QCoreApplication::processEvents();
    const QSize before = g.window.size();
    auto* list = g.window.findChild<QListWidget*>("SelectGrant");
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 2);
    // In grant-number order, trailing blanks removed.
    EXPECT_EQ(list->item(0)->text(), "Grant");
    EXPECT_EQ(list->item(1)->text(), "Early grant of a great length.");
    // The label is visible but empty, as no grant has been picked yet.
    EXPECT_EQ(g.Lab("NumOpt"), "");
    // The rectangle is in the viewport's coordinates, so the clicks below go to the viewport and
    // not to the list itself.
    const QRect second = list->visualItemRect(list->item(1));
    // A double click is a click and a second press, as a person makes it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_EQ(g.Lab("Description"), "Early grant of a great length.");
    EXPECT_EQ(g.Lab("NumOpt"), "77");
    EXPECT_EQ(g.Lab("DateGranted"), "01/01/2018");
    // Showing a grant's values leaves the window as it opened.
    QCoreApplication::processEvents();
    EXPECT_EQ(g.window.size(), before);
    EXPECT_TRUE(f.prompt.shown.empty());
}

}  // namespace
}  // namespace vestora
