/*
 * Drives the transaction windows offscreen or on screen as a user would, by key, paste, focus
 * change and button press, then reads back what the window and the session show. A fixture builds
 * a work file, the test points the account's current transaction and the work file's current
 * record at one entry, and the window reads them when it is opened in a mode. Results come back
 * through the form flags in the session, the account, the text in the boxes and the list of
 * messages the prompt has shown. Order matters: the position is set before the window opens, and
 * answers are queued before the action that brings up a message.
 */
#include "windows/brkr_info.h"
#include "windows/opt_conditions.h"
#include "windows/rec_price.h"
#include "windows/stock_split.h"
#include "windows/tax_info.h"
#include "windows/transaction_form.h"

#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/recording_view.h"
#include "support/work_file_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vestora {
namespace {

using testing::ButtonColumn;
using testing::ColumnOf;
using testing::Date;
using testing::ShowActive;
using testing::WorkFileFixture;

// A grant and a price to open the windows on.
struct Account2 : WorkFileFixture {
    Account2() {
        grant = Grant(Date(3, 7, 2020));
        price = Price(Date(5, 1, 2021), 12.5);
    }
    // The two members hold different kinds of number. This one indexes a transaction, so its
    // record number has to be looked up through T, while price is already a record number and goes
    // into CurRecordNo as it stands.
    std::int16_t grant = 0;
    std::int32_t price = 0;
};

// Opens a window on one of the fixture's two entries and hands its ownership to the caller. The
// window works on the session inside f, so f must outlive it; the tests declare f first, so the
// window is destroyed before it. For the price window CurrentTrans still names the grant, and only
// CurRecordNo points at the price.
std::unique_ptr<windows::TransactionForm> Open(Account2& f, bool grantWindow, int mode) {
    f.account().CurrentTrans = f.grant;
    f.work().CurRecordNo = grantWindow ? f.T(f.grant).RecordNo : f.price;
    std::unique_ptr<windows::TransactionForm> w;
    if (grantWindow) {
        w = std::make_unique<windows::OptConditions>(f.session);
    } else {
        w = std::make_unique<windows::RecPrice>(f.session);
    }
    // Both position fields must be set by now, since opening fills the boxes from them.
    w->OpenIn(mode);
    ShowActive(*w);
    return w;
}

// A row lists the button indexes from the top, their captions in the same order, a second index
// list equal to the first, and the default button. In each row the default is the top button: for
// a delete that is 3, "De&lete". The caption "Next" carries no access key in ModeView but does in
// the modify and delete modes.
TEST(TransactionFormButtons, EachModeShowsItsColumnInOrderWithOneDefault) {
    struct Row {
        const char* name;
        bool grantWindow;
        int mode;
        ButtonColumn column;
    } rows[] = {
        {"grant new", true, ModeNew, {{0, 1, 2}, {"&Add", "&Cancel", "&Help"}, {0, 1, 2}, 0}},
        {"grant modify", true, ModeModify,
         {{4, 1, 5, 6, 2}, {"Accep&t", "&Cancel", "&Next", "Pre&v", "&Help"}, {4, 1, 5, 6, 2}, 4}},
        {"grant delete", true, ModeDelete,
         {{3, 1, 5, 6, 2}, {"De&lete", "&Cancel", "&Next", "Pre&v", "&Help"}, {3, 1, 5, 6, 2}, 3}},
        {"grant view", true, ModeView, {{5, 6, 7, 2}, {"Next", "Pre&v", "E&xit", "&Help"}, {5, 6, 7, 2}, 5}},
        {"grant select", true, ModeSelect, {{7, 2}, {"E&xit", "&Help"}, {7, 2}, 7}},
        {"price new", false, ModeNew, {{0, 1, 2}, {"&Record", "&Cancel", "&Help"}, {0, 1, 2}, 0}},
        {"price modify", false, ModeModify,
         {{4, 1, 5, 6, 2}, {"Accep&t", "&Cancel", "&Next", "Pre&v", "&Help"}, {4, 1, 5, 6, 2}, 4}},
        {"price delete", false, ModeDelete,
         {{3, 1, 5, 6, 2}, {"De&lete", "&Cancel", "&Next", "Pre&v", "&Help"}, {3, 1, 5, 6, 2}, 3}},
        {"price view", false, ModeView, {{5, 6, 7, 2}, {"Next", "Pre&v", "E&xit", "&Help"}, {5, 6, 7, 2}, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row keeps the form flags left by one mode from passing for the
        // result of the next.
        Account2 f;
        auto w = Open(f, row.grantWindow, row.mode);
        EXPECT_EQ(ColumnOf(*w), row.column);
        EXPECT_EQ(f.session.forms.DefaultButton, row.column.defaultButton);
        EXPECT_EQ(f.session.forms.FormEditable, row.mode == ModeNew || row.mode == ModeModify);
        // All nine buttons exist, in one group named Button, ids 0 to 8.
        for (int i = 0; i < FormButton::Count; ++i) EXPECT_NE(testing::ButtonOf(*w, i), nullptr) << i;
    }
}

// ModeSelect shows just Exit and Help, with the row between them empty. The limit of one and a
// half button heights tells that gap from ordinary spacing: with buttons 24 pixels high the tops
// must be more than 36 apart, which neighbours less than 12 apart would not reach.
TEST(TransactionFormButtons, ButtonsStandInOneColumnAndAnEmptyRowKeepsItsPlace) {
    Account2 f;
    auto w = Open(f, true, ModeSelect);
    QPushButton* exit = testing::ButtonOf(*w, FormButton::Exit);
    QPushButton* help = testing::ButtonOf(*w, FormButton::Help);
    EXPECT_EQ(exit->x(), help->x());
    // Help stays in the third row, below where Cancel would stand.
    EXPECT_GT(help->y() - exit->y(), exit->height() * 3 / 2);
}

TEST(TransactionFormKeys, EscapeAndTheCloseBoxDoWhatCancelDoes) {
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "escape");
        Account2 f;
        auto w = Open(f, false, ModeNew);
        // Taken before the window is dismissed, so that the comparison below shows that cancelling
        // a new price added nothing to the chain.
        const auto chain = f.Chain();
        if (closeBox) {
            w->close();
        } else {
            QTest::keyClick(testing::BoxOf(*w, "SalePrice"), Qt::Key_Escape);
        }
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_TRUE(f.session.forms.FormCancelled);
        EXPECT_EQ(f.Chain(), chain);
        EXPECT_TRUE(f.prompt.shown.empty());
    }
}

TEST(TransactionFormKeys, WhereNoCancelShowsEscapeAndTheCloseBoxExit) {
    // A browse must be possible to leave: Escape or the close box ends it as Exit does.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "escape");
        Account2 f;
        auto w = Open(f, true, ModeView);
        if (closeBox) {
            w->close();
        } else {
            QTest::keyClick(testing::ButtonOf(*w, FormButton::Next), Qt::Key_Escape);
        }
        EXPECT_FALSE(w->isVisible());
        // The two flags keep the ways of leaving apart: ending a browse sets BrowseExited and must
        // not count as a cancelled form.
        EXPECT_TRUE(f.session.forms.BrowseExited);
        EXPECT_FALSE(f.session.forms.FormCancelled);
    }
}

TEST(TransactionFormKeys, ATypedKeyInAReadOnlyWindowGivesTheNoticeAndIsDropped) {
    struct Row {
        bool grantWindow;
        const char* box;
        int key;
    } rows[] = {{true, "Description", 'x'}, {true, "DateGranted", '1'}, {true, "NumOpt", '5'},
                {false, "ExerDate", '1'},   {false, "SalePrice", '9'},  {false, "SalePrice", Qt::Key_Backspace}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.box);
        Account2 f;
        auto w = Open(f, row.grantWindow, ModeDelete);
        QLineEdit* box = testing::BoxOf(*w, row.box);
        const QString before = box->text();
        box->setFocus();
        // With the caret at the end and nothing selected, Backspace has a character to delete. At
        // the start of the box it would change nothing even if it were let through, and the
        // comparison with the earlier text would prove nothing.
        box->setCursorPosition(box->text().size());
        // The notice comes up while the key is being handled, so its answer has to be waiting
        // before the key is sent.
        f.prompt.Answering(Answer::Ok);
        // Backspace must be sent as a key code. Its Qt value lies far outside the range of a char,
        // so the cast used for the other rows would turn it into a different key.
        if (row.key == Qt::Key_Backspace) {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else {
            QTest::keyClick(box, static_cast<char>(row.key));
        }
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, "Use commands on the Transaction menu to enter or modify data.");
        EXPECT_EQ(f.prompt.shown[0].style, 48);
        EXPECT_EQ(box->text(), before);
    }
}

// A paste is taken whole or refused whole. "12a" leaves the number box empty rather than holding
// "12", and 31 characters are refused rather than cut to 30.
TEST(TransactionFormKeys, PasteObeysTheSameRuleAsTyping) {
    struct Row {
        const char* box;
        const char* pasted;
        const char* after;
    } rows[] = {
        {"NumOpt", "12a", ""},
        {"NumOpt", "1:2.5", "1:2.5"},
        {"DateGranted", "3/7/2020", "3/7/2020"},
        {"DateGranted", "3-7-2020", ""},
        {"Description", "Caf\xc3\xa9 \xe2\x82\xac grant", "Caf\xc3\xa9 \xe2\x82\xac grant"},  // é and € are in Windows-1252
        {"Description", "\xe2\x98\x83 snow", ""},                                             // a snowman is not
        {"Description", "0123456789012345678901234567890", ""},                               // 31 characters
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pasted);
        Account2 f;
        auto w = Open(f, true, ModeNew);
        QLineEdit* box = testing::BoxOf(*w, row.box);
        // Starting from an empty box makes an expected empty text mean that the paste was refused,
        // and leaves the full thirty characters free for it.
        box->clear();
        box->setFocus();
        QApplication::clipboard()->setText(QString::fromUtf8(row.pasted));
        box->paste();
        EXPECT_EQ(box->text(), QString::fromUtf8(row.after));
    }
}

TEST(TransactionFormKeys, TheDescriptionHoldsThirtyCharacters) {
    Account2 f;
    auto w = Open(f, true, ModeNew);
    QLineEdit* box = testing::BoxOf(*w, "Description");
    box->setFocus();
    // Twenty-six letters and four digits make exactly thirty, so the Z typed next at the end is
    // the first character too many and is dropped without a message.
    QTest::keyClicks(box, "abcdefghijklmnopqrstuvwxyz0123");
    ASSERT_EQ(box->text().size(), 30);
    QTest::keyClicks(box, "Z");
    EXPECT_EQ(box->text(), "abcdefghijklmnopqrstuvwxyz0123");
    // In the middle the last character goes to make room; the caret stays.
    box->setCursorPosition(3);
    // The Z goes in at index 3, between c and d, and the closing 3 falls off, so the length stays
    // at thirty. The caret ends at 4, just after the Z, as in ordinary typing.
    QTest::keyClicks(box, "Z");
    EXPECT_EQ(box->text(), "abcZdefghijklmnopqrstuvwxyz012");
    EXPECT_EQ(box->cursorPosition(), 4);
    // "." is always accepted, a control character never.
    box->clear();
    QTest::keyClicks(box, ".~");
    QTest::keyClick(box, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(box->text(), ".~");
    EXPECT_TRUE(f.prompt.shown.empty());
}

// Accept is the default button in ModeModify, so Enter in the price box moves there instead of
// closing the window.
TEST(TransactionFormKeys, EnterInTheLastBoxGivesTheDefaultButtonTheFocus) {
    Account2 f;
    auto w = Open(f, false, ModeModify);
    QLineEdit* price = testing::BoxOf(*w, "SalePrice");
    price->setFocus();
    QTest::keyClick(price, Qt::Key_Return);
    EXPECT_TRUE(testing::ButtonOf(*w, FormButton::Accept)->hasFocus());
    EXPECT_TRUE(w->isVisible());  // Enter in a box presses nothing
}

// A wrong date must not hold back someone who wants to cancel or read the help, so the check
// depends on where the focus is going.
TEST(TransactionFormLeaving, TheDateIsCheckedWhenLeftExceptTowardsCancelOrHelp) {
    struct Row {
        const char* name;
        int towards;  // a button index, or -1 for the price box
        bool checked;
    } rows[] = {{"to the price box", -1, true},
                {"to Record", FormButton::Add, true},
                {"to Cancel", FormButton::Cancel, false},
                {"to Help", FormButton::Help, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Account2 f;
        auto w = Open(f, false, ModeNew);
        // The cast holds because Open builds a RecPrice whenever its grantWindow argument is
        // false.
        auto* window = static_cast<windows::RecPrice*>(w.get());
        QLineEdit* date = testing::BoxOf(*w, "ExerDate");
        date->setFocus();
        date->selectAll();
        // The date is well formed and its month is valid, but February 2021 has 28 days. The
        // message therefore names the day, and the selection falls on "30" alone.
        QTest::keyClicks(date, "2/30/2021");
        if (row.checked) f.prompt.Answering(Answer::Ok);
        QWidget* to = row.towards < 0 ? static_cast<QWidget*>(testing::BoxOf(*w, "SalePrice"))
                                      : testing::ButtonOf(*w, row.towards);
        to->setFocus(Qt::TabFocusReason);
        if (row.checked) {
            ASSERT_EQ(f.prompt.shown.size(), 1u);
            EXPECT_EQ(f.prompt.shown[0].text, "This date is invalid:  Day");
            // The check's own message and the selection it makes do not run it again.
            EXPECT_TRUE(date->hasFocus());
            EXPECT_EQ(date->selectedText(), "30");
            EXPECT_FALSE(window->AcceptedDate().has_value());
        } else {
            EXPECT_TRUE(f.prompt.shown.empty());
        }
    }
}

TEST(TransactionFormLeaving, AValidDateLeftBecomesTheAcceptedDate) {
    Account2 f;
    auto w = Open(f, false, ModeNew);
    auto* window = static_cast<windows::RecPrice*>(w.get());
    QLineEdit* date = testing::BoxOf(*w, "ExerDate");
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, "6/15/2021");
    testing::BoxOf(*w, "SalePrice")->setFocus(Qt::TabFocusReason);
    // An empty optional never equals a date, so this also fails if no date was accepted.
    EXPECT_EQ(window->AcceptedDate(), Date(6, 15, 2021));
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(TransactionFormHelp, ControlsCarryTheirTopics) {
    Account2 f;
    auto w = Open(f, true, ModeNew);
    const std::pair<const char*, int> topics[] = {
        {"Description", 1225}, {"DateGranted", 1208},    {"DropDead", 1226},        {"NumOpt", 1227},
        {"OptPrice", 1228},    {"InitVestWait", 1229},   {"InitVestPercent", 1230}, {"VestSchedPercent", 1231},
        {"VestSchedPeriod", 1231}, {"SelectGrant", 1233}, {"Button0", 1260},        {"Button8", 1268}};
    for (const auto& [name, topic] : topics) {
        QWidget* c = w->findChild<QWidget*>(name);
        ASSERT_NE(c, nullptr) << name;
        // A control without the property would read as 0 and fail here. The two schedule boxes
        // share topic 1231.
        EXPECT_EQ(c->property(windows::kHelpTopicProperty).toInt(), topic) << name;
    }
    EXPECT_EQ(w->property(windows::kHelpTopicProperty).toInt(), 604);

    int opened = 0;
    // The opener keeps a reference to the local variable opened, so it is taken off again before
    // the test ends; a later Help would otherwise write to a variable that is gone.
    windows::SetHelpOpener([&](int topic, QWidget*) { opened = topic; });
    testing::Press(*w, FormButton::Help);
    windows::SetHelpOpener(nullptr);
    EXPECT_EQ(opened, 604);
    EXPECT_TRUE(w->isVisible());
}

// The main window's refreshes, counted.
TEST(ShowTransactionForm, OpensOnTheTransactionThenRefreshesTheMainWindow) {
    Account2 f;
    // The date of this second grant differs from the fixture's 3/7/2020, so the date box shows
    // whether the window opened on the transaction passed in or on the other grant.
    const std::int16_t second = f.Grant(Date(1, 1, 2022));
    testing::RecordingView view;
    f.session.SetView(&view);
    testing::ScriptedModals modals;
    // The script is queued first because the call below returns only after the window has closed.
    // The checks inside run while it is open, when a delete has FormEditable off; it is on again
    // afterwards.
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Option Conditions");
        EXPECT_EQ(testing::BoxOf(d, "DateGranted")->text(), "01/01/2022");
        EXPECT_FALSE(f.session.forms.FormEditable);
        testing::Press(d, FormButton::Cancel);
    });
    windows::ShowOptConditions(f.session, nullptr, ModeDelete, FoundTransaction{second, f.T(second).RecordNo});
    // Without this, a window that never opened would skip the checks in the script unnoticed.
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(f.account().CurrentTrans, second);
    EXPECT_TRUE(f.session.forms.FormEditable);
    // The main window is refreshed once, with status 2, even though the form was cancelled.
    EXPECT_EQ(view.statuses, std::vector<int>{2});
    // The view is declared after the fixture and so destroyed before it; the session must let go
    // of it first.
    f.session.SetView(nullptr);
}

// Next and Prev outside ModeView step through the window's own kind, over
// the records of other kinds between, and say so where none is left.
struct StepRow {
    // Also the suffix of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    std::int16_t kind;
    const char* dateBox;
    std::function<std::unique_ptr<windows::TransactionForm>(Session&)> make;
};

// Gives each window class a plain function of one signature, which a table row can store. The
// window is returned as its base type, and deleting it that way works through QObject's virtual
// destructor.
template <typename Window>
std::unique_ptr<windows::TransactionForm> Make(Session& s) {
    return std::make_unique<Window>(s);
}

const StepRow kStepRows[] = {
    {"Grant", TransKind::Grant, "DateGranted", Make<windows::OptConditions>},
    {"Broker", TransKind::Broker, "BrEventDate", Make<windows::BrkrInfo>},
    {"Tax", TransKind::Tax, "EventDate", Make<windows::TaxInfo>},
    {"Split", TransKind::Split, "SplitDate", Make<windows::StockSplit>},
};

struct TransactionFormSteps : ::testing::TestWithParam<StepRow> {};

TEST_P(TransactionFormSteps, NextAndPrevStepThroughTheWindowsOwnKind) {
    const StepRow& row = GetParam();
    WorkFileFixture f;
    const std::int16_t first = f.Add(row.kind, Date(1, 1, 2020));
    // The entry in between must be of another kind than the window's own: a tax entry as a rule, a
    // broker entry when the tax window is under test. Next from January must pass over it to
    // March.
    f.Add(row.kind == TransKind::Tax ? TransKind::Broker : TransKind::Tax, Date(2, 1, 2020));
    const std::int16_t second = f.Add(row.kind, Date(3, 1, 2020));
    f.account().CurrentTrans = first;
    f.work().CurRecordNo = f.T(first).RecordNo;
    const auto window = row.make(f.session);
    window->OpenIn(ModeModify);
    ShowActive(*window);
    // The same box is read after every step, so moving to another transaction has to refill the
    // window's controls, not replace them.
    QLineEdit* date = window->findChild<QLineEdit*>(row.dateBox);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(), "01/01/2020");

    testing::Press(*window, FormButton::Next);
    EXPECT_EQ(f.account().CurrentTrans, second);
    EXPECT_EQ(date->text(), "03/01/2020");
    f.prompt.Answering(Answer::Ok);
    testing::Press(*window, FormButton::Next);
    // The count covers both presses of Next, so it also shows that the first one moved on without
    // a message. The failed step leaves the position and the date as they were, and Prev then
    // returns from March to January.
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "No next transaction of this type.");
    EXPECT_EQ(f.account().CurrentTrans, second);
    EXPECT_EQ(date->text(), "03/01/2020");
    testing::Press(*window, FormButton::Prev);
    EXPECT_EQ(f.account().CurrentTrans, first);
    EXPECT_EQ(date->text(), "01/01/2020");
    EXPECT_TRUE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransactionFormSteps, ::testing::ValuesIn(kStepRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestora
