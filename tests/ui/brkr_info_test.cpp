/*
 * Drives the broker record window in its new, modify, view, select and delete modes by typing into
 * its boxes and pressing its buttons. The storing tests run the same change twice: through the
 * window on one fixture, and through the core's own call on a second one. The chain, account and
 * selection of the two are then compared, so both fixtures must be set up alike beforehand. Other
 * tests read the boxes, labels, focus, prompts and help topics directly.
 */
#include "support/work_file_fixture.h"

#include "windows/brkr_info.h"

#include "help/help.h"
#include "support/account_builder.h"
#include "support/form_driver.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Date;
using testing::Money;
using testing::ShowActive;
using testing::Type;
using testing::WorkFileFixture;

// Opened with a fixture, a mode and, for a stored record, its slot; the base supplies the window,
// Box and Label.
struct BrokerWindow : testing::OpenedForm<windows::BrkrInfo, WorkFileFixture> {
    using OpenedForm::OpenedForm;
};

// A broker record as the core's own Add stores it for the same entries.
std::int16_t AddedByCore(WorkFileFixture& f, const BrokerTexts& texts) {
    // The details of a refusal are dropped here; callers judge by the returned slot, which must be
    // above 0.
    BrokerCheck check;
    return BrokerAdd(f.session, texts, check);
}

// The date is not typed in any row: it reaches the window as the default entry date and the core
// as the text 03/01/2021, and both must store the same record.
TEST(BrkrInfoAdd, StoresWhatTheCoresAddStores) {
    struct Row {
        const char* name;
        BrokerTexts typed;
    } rows[] = {
        {"all boxes empty: a blank name and two zeros", {"03/01/2021", "", "", ""}},
        {"a per-share commission typed as .035", {"03/01/2021", "Acme Brokers", "19.95", ".035"}},
        {"a name of 30 characters", {"03/01/2021", "Thirty characters of a name..", "5", "0.02"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh pair for each row, so that records of an earlier row can't hide a difference.
        WorkFileFixture f, expected;
        for (WorkFileFixture* x : {&f, &expected}) {
            x->Grant(Date(1, 1, 2020));
            // Set before the window opens, because the date box is expected to hold this default
            // from the start.
            x->session.startup.DefaultEntryDate = Date(3, 1, 2021);
        }
        BrokerWindow w(f, ModeNew);
        EXPECT_EQ(w.Box("BrEventDate")->text(), "03/01/2021") << "the default entry date";
        // An empty text means the box is left untouched, so the first row presses Add on the form
        // just as it opened.
        if (!r.typed.BrokerName.empty()) Type(w.window, "BrokerName", QString::fromStdString(r.typed.BrokerName));
        if (!r.typed.BrFlatRate.empty()) Type(w.window, "BrFlatRate", QString::fromStdString(r.typed.BrFlatRate));
        if (!r.typed.BrComm.empty()) Type(w.window, "BrComm", QString::fromStdString(r.typed.BrComm));
        testing::Press(w.window, FormButton::Add);
        EXPECT_FALSE(w.window.isVisible());
        EXPECT_TRUE(f.prompt.shown.empty());
        // Asserted first, since the comparisons below mean nothing if the core refused the
        // entries.
        ASSERT_GT(AddedByCore(expected, r.typed), 0);
        EXPECT_EQ(f.Chain(), expected.Chain());
        EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
        EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));
        // Checked on its own, as agreement between two accounts would not prove that the flag is
        // set.
        EXPECT_TRUE(f.account().AccountChanged);
    }
    WorkFileFixture f;
    BrokerWindow w(f, ModeNew);
    Type(w.window, "BrComm", ".035");
    testing::Press(w.window, FormButton::Add);
    // A typed .035 is stored as 0.035, not as 0.00035, which it would be if read as a percentage.
    EXPECT_FLOAT_EQ(f.T(f.account().CurrentTrans).BrokerPerShare, 0.035f) << "not divided by 100";
    EXPECT_EQ(f.T(f.account().CurrentTrans).BrokerFlat, Money(0));
}

TEST(BrkrInfoKeys, TheNameTakesThirtyCharactersEndingInAPeriodOrNot) {
    WorkFileFixture f;
    BrokerWindow w(f, ModeNew);
    // 29 letters leave room for one more character, so the period becomes the thirtieth and the
    // following "b." has no room.
    Type(w.window, "BrokerName", QString(29, 'a'));
    QTest::keyClicks(w.Box("BrokerName"), ".");
    EXPECT_EQ(w.Box("BrokerName")->text(), QString(29, 'a') + ".");
    // Nothing beyond what the stored name holds, not even a period.
    QTest::keyClicks(w.Box("BrokerName"), "b.");
    EXPECT_EQ(w.Box("BrokerName")->text(), QString(29, 'a') + ".");
    // Enter moves along the boxes to Add.
    QTest::keyClick(w.Box("BrokerName"), Qt::Key_Return);
    EXPECT_TRUE(w.Box("BrFlatRate")->hasFocus());
    // Three keys are sent and only the 1 arrives; the letters on both sides of it are dropped.
    QTest::keyClicks(w.Box("BrFlatRate"), "x1y");
    EXPECT_EQ(w.Box("BrFlatRate")->text(), "1") << "only digits, '.' and ':'";
    QTest::keyClick(w.Box("BrFlatRate"), Qt::Key_Return);
    EXPECT_TRUE(w.Box("BrComm")->hasFocus());
    QTest::keyClick(w.Box("BrComm"), Qt::Key_Return);
    EXPECT_TRUE(testing::ButtonOf(w.window, FormButton::Add)->hasFocus());
    // A valid date on Enter moves to the name.
    Type(w.window, "BrEventDate", "4/5/2021");
    QTest::keyClick(w.Box("BrEventDate"), Qt::Key_Return);
    EXPECT_TRUE(w.Box("BrokerName")->hasFocus());
    // Covers the whole test: neither a dropped key nor a move by Enter may raise a message.
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(BrkrInfoAdd, RefusalsSelectTheirBoxAndStoreNothing) {
    // Each row gives the texts to type, the message expected and the box that must end up
    // selected. February 2021 has 28 days, so for 2/30/2021 the message names the day.
    const testing::AddRefusal rows[] = {
        {"a flat commission beyond the money range", {{"BrFlatRate", "99999999999999999"}, {"BrEventDate", "1/1/2021"}},
         "A value on this form is too large.\r\nYou may need tax accountants and lawyers instead of a calculator.",
         "BrFlatRate"},
        {"an invalid date", {{"BrFlatRate", "5"}, {"BrEventDate", "2/30/2021"}}, "This date is invalid:  Day",
         "BrEventDate"},
    };
    for (const testing::AddRefusal& r : rows) {
        SCOPED_TRACE(r.name);
        WorkFileFixture f;
        BrokerWindow w(f, ModeNew);
        testing::ExpectAddRefused(w.window, f, r);
    }
}

TEST(BrkrInfoModify, ShowsTheRecordAndAcceptStoresWhatTheCoreStores) {
    WorkFileFixture f, expected;
    // The slots are kept apart: the window opens on the record in f, while the core's accept works
    // on the one in expected.
    std::int16_t slot = 0, expectedSlot = 0;
    for (WorkFileFixture* x : {&f, &expected}) {
        BrokerCheck check;
        const std::int16_t s = BrokerAdd(x->session, {"02/01/2020", "R&D Brokers", "19.95", "0.035"}, check);
        (x == &f ? slot : expectedSlot) = s;
    }
    BrokerWindow w(f, ModeModify, slot);
    EXPECT_EQ(w.Box("BrEventDate")->text(), "02/01/2020");
    EXPECT_EQ(w.Box("BrokerName")->text(), "R&D Brokers");
    EXPECT_EQ(w.Box("BrFlatRate")->text(), "19.95");
    EXPECT_EQ(w.Box("BrComm")->text(), "0.035");
    Type(w.window, "BrFlatRate", "7.5");
    testing::Press(w.window, FormButton::Accept);
    EXPECT_FALSE(w.window.isVisible());
    BrokerCheck check;
    // The core gets all four texts although only the flat rate was retyped, from 19.95 to 7.5; the
    // other three repeat what the boxes showed.
    ASSERT_TRUE(BrokerAccept(expected.session, expectedSlot, {"02/01/2020", "R&D Brokers", "7.5", "0.035"}, check));
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
    EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));
}

TEST(BrkrInfoView, LabelsShowTheNameLiterallyAndTypingIsRefused) {
    WorkFileFixture f;
    BrokerCheck check;
    const std::int16_t slot = BrokerAdd(f.session, {"02/01/2020", "R&D Brokers", "19.95", "0.035"}, check);
    BrokerWindow w(f, ModeView, slot);
    EXPECT_TRUE(w.Box("BrokerName")->isHidden());
    EXPECT_EQ(w.Label("BrokerNameLab")->text(), "R&D Brokers");
    // With QLabel's default format a name that looks like markup would be rendered as rich text
    // instead of shown as typed.
    EXPECT_EQ(w.Label("BrokerNameLab")->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.Label("BrFlatRateLab")->text(), "19.95");
    EXPECT_EQ(w.Label("BrCommLab")->text(), "0.035");
    EXPECT_EQ(w.Label("BrEventDateLab")->text(), "02/01/2020");

    // In delete mode the name sits in its edit box, so a key can be sent there; it must raise one
    // message and leave the text alone.
    BrokerWindow d(f, ModeDelete, slot);
    // The answer is prepared before the key is sent, because the message comes up while the key is
    // being handled.
    f.prompt.Answering(Answer::Ok);
    QTest::keyClicks(d.Box("BrokerName"), "x");
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].style, 48);
    EXPECT_EQ(d.Box("BrokerName")->text(), "R&D Brokers");
}

TEST(BrkrInfoSelect, ShowsTheRecordInForce) {
    WorkFileFixture f;
    f.Add(TransKind::Broker, Date(1, 1, 2020));
    BrokerCheck check;
    const std::int16_t later = BrokerAdd(f.session, {"06/01/2020", "Later", "1", ""}, check);
    // CurBrokerTrans names the later record while CurrentTrans is 0 and no slot is passed, so the
    // window can find "Later" only through the record in force.
    f.account().CurBrokerTrans = later;
    f.account().CurrentTrans = 0;
    BrokerWindow w(f, ModeSelect);
    EXPECT_EQ(w.Label("BrokerNameLab")->text(), "Later");
    EXPECT_EQ(testing::ColumnOf(w.window).indexes, (std::vector<int>{FormButton::Exit, FormButton::Help}));
}

TEST(BrkrInfoDelete, ChoosesTheRecordInForceAgain) {
    WorkFileFixture f;
    const std::int16_t first = f.Add(TransKind::Broker, Date(1, 1, 2020));
    const std::int16_t second = f.Add(TransKind::Broker, Date(6, 1, 2020));
    // The selected date lies after both records, so each of them can be in force and the later one
    // wins.
    f.selection().Date = Date(12, 1, 2020);
    f.account().CurBrokerTrans = second;
    {
        // This window is destroyed at the end of the block, before the next one opens on the same
        // fixture.
        BrokerWindow w(f, ModeDelete, second);
        testing::Press(w.window, FormButton::Delete);
        EXPECT_FALSE(w.window.isVisible());
    }
    // With the June record gone, the one of January 1 is the latest on or before December 1, 2020.
    EXPECT_EQ(f.account().CurBrokerTrans, first);
    BrokerWindow w(f, ModeDelete, first);
    testing::Press(w.window, FormButton::Delete);
    EXPECT_EQ(f.account().CurBrokerTrans, 0) << "the only record on or before the date is gone";
    // The two broker records were all the chain held, so it must now be empty and still
    // consistent.
    EXPECT_TRUE(f.ChainKinds().empty());
    EXPECT_TRUE(f.Consistent());
}

TEST(BrkrInfoHelp, TopicsOfTheBoxes) {
    WorkFileFixture f;
    BrokerWindow w(f, ModeNew);
    EXPECT_EQ(help::TopicOf(w.Box("BrEventDate")), 1208);
    EXPECT_EQ(help::TopicOf(w.Box("BrokerName")), 1209);
    EXPECT_EQ(help::TopicOf(w.Box("BrFlatRate")), 1210);
    EXPECT_EQ(help::TopicOf(w.Box("BrComm")), 1211);
    EXPECT_EQ(help::TopicOf(testing::ButtonOf(w.window, FormButton::Add)), 1260);
}

}  // namespace
}  // namespace vestora
