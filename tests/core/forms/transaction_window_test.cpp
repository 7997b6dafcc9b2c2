/*
 * Tests what the transaction windows share: arranging buttons by mode, finding a transaction of a
 * kind, stepping to the next or previous one, and browsing the whole chain. Each test builds a
 * small work file with dated records, sets the current transaction, current record or selected
 * date, and checks how these move and which messages appear. Most kinds are tracked by transaction
 * slot, but recorded prices only by record number, so both positions are checked. The browse tests
 * replace the real windows with a callback that makes the steps a user would, and the browse loop
 * reads the resulting state to choose what to show next.
 */
#include "forms/transaction_window.h"

#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::WorkFileFixture;
namespace B = FormButton;

// Keeps the order of the shown list, so one comparison covers both the tab order and the row of
// each button.
std::vector<std::pair<int, int>> IndexRows(const ButtonArrangement& a) {
    std::vector<std::pair<int, int>> rows;
    for (const ArrangedButton& b : a.shown) rows.emplace_back(b.index, b.row);
    return rows;
}

TEST(ArrangeButtons, EachModeGivesItsColumnTabOrderAndDefault) {
    // Rows need not be consecutive: ModeSelect and ModeAdjust leave row 1 empty, so a button's row
    // can't be worked out from its place in the tab order.
    struct Row {
        int mode;
        std::vector<std::pair<int, int>> indexRows;  // tab order, with the row of each
        int defaultButton;
    } rows[] = {
        {ModeNew, {{B::Add, 0}, {B::Cancel, 1}, {B::Help, 2}}, B::Add},
        {ModeModify, {{B::Accept, 0}, {B::Cancel, 1}, {B::Next, 2}, {B::Prev, 3}, {B::Help, 4}}, B::Accept},
        {ModeDelete, {{B::Delete, 0}, {B::Cancel, 1}, {B::Next, 2}, {B::Prev, 3}, {B::Help, 4}}, B::Delete},
        {ModeView, {{B::Next, 0}, {B::Prev, 1}, {B::Exit, 2}, {B::Help, 3}}, B::Next},
        {ModeSelect, {{B::Exit, 0}, {B::Help, 2}}, B::Exit},
        {ModeAdjust, {{B::Accept, 0}, {B::Automod, 2}, {B::Help, 3}}, B::Accept},
    };
    for (const Row& r : rows) {
        const ButtonArrangement a = ArrangeButtons(r.mode, "&Add");
        EXPECT_EQ(IndexRows(a), r.indexRows) << "mode " << r.mode;
        EXPECT_EQ(a.defaultButton, r.defaultButton) << "mode " << r.mode;
        EXPECT_EQ(a.shown.front().index, a.defaultButton) << "the default button comes first";
    }
}

TEST(ArrangeButtons, CaptionsComeFromTheTableAndTheWindow) {
    // For a new transaction the first caption is the one the window passes in. ModeModify below is
    // given "&Add" as well, yet shows its own "Accep&t".
    EXPECT_EQ(ArrangeButtons(ModeNew, "R&ecord").shown[0].caption, "R&ecord");
    const ButtonArrangement modify = ArrangeButtons(ModeModify, "&Add");
    std::vector<std::string> captions;
    for (const ArrangedButton& b : modify.shown) captions.push_back(b.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Accep&t", "&Cancel", "&Next", "Pre&v", "&Help"}));
    EXPECT_EQ(ArrangeButtons(ModeView, "&Add").shown[0].caption, "Next") << "browsing's Next has no access key";
    EXPECT_EQ(ArrangeButtons(ModeAdjust, "&Add All").shown[1].caption, "A&utomod");
}

TEST(FindTransOfKind, CurrentThenLatestOnOrBeforeThenFirstAfter) {
    WorkFileFixture f;
    const std::int16_t g = f.Grant(40000);
    const std::int16_t early = f.Tax(40100);
    const std::int16_t late = f.Tax(40300);
    Account& a = f.account();
    Selection& sel = f.selection();

    // The selected date is exactly that of the early record, so a search by date would find early.
    // Getting late shows that the current transaction is tried before any date.
    a.CurrentTrans = late;
    sel.Date = 40100;
    EXPECT_EQ(FindTransOfKind(f.session, TransKind::Tax).slot, late) << "the current transaction has the kind";

    // The current transaction is now a grant, so the date decides: 40100 is the latest tax date
    // not after 40200, and 40300 is too late.
    a.CurrentTrans = g;
    sel.Date = 40200;
    EXPECT_EQ(FindTransOfKind(f.session, TransKind::Tax).slot, early) << "the latest on or before the date";
    EXPECT_EQ(a.CurrentTrans, g) << "CurrentTrans is left to the caller";

    // Both tax records lie after this date, so the search turns forward and takes the nearer one,
    // 40100, without a message.
    sel.Date = 39000;
    const FoundTransaction first = FindTransOfKind(f.session, TransKind::Tax);
    EXPECT_EQ(first.slot, early) << "none before: the first after";
    EXPECT_EQ(first.record, f.T(early).RecordNo);
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(FindTransOfKind, NoneOfTheKindGivesItsMessage) {
    struct Row {
        int kind;
        const char* text;
    } rows[] = {
        {TransKind::Tax, "No tax information included."},
        {TransKind::Broker, "No broker information included."},
        {TransKind::Split, "No stock splits in this file."},
        {TransKind::Price, "No prices recorded."},
        {TransKind::Exercise, "No options exercised in this file."},
    };
    for (const Row& r : rows) {
        // A fresh file for each kind, holding just a grant, so the kind looked for is absent
        // although the chain is not empty.
        WorkFileFixture f;
        f.Grant(40000);
        f.prompt.Answering(Answer::Ok);
        EXPECT_FALSE(FindTransOfKind(f.session, r.kind).found()) << r.kind;
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, r.text);
        EXPECT_EQ(f.prompt.shown[0].style, Style::Exclamation);
    }
    // The grant message needs a file without grants, so it can't share the loop above, where each
    // file has one.
    WorkFileFixture empty;
    empty.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(FindTransOfKind(empty.session, TransKind::Grant).found());
    EXPECT_EQ(empty.prompt.shown.at(0).text, "No grant information included.");
}

TEST(OpenInForceView, TheRecordInForceAtTheSelectedDateOrItsMessage) {
    WorkFileFixture f;
    f.Grant(40000);
    const std::int16_t tax = f.Tax(40100);
    Account& a = f.account();
    Selection& sel = f.selection();
    a.CurTaxTrans = 0;  // the figures last used none
    sel.Date = 40200;
    // With no tax record in force noted, the call has to look one up by the selected date and
    // store it in CurTaxTrans.
    EXPECT_TRUE(OpenInForceView(f.session, TransKind::Tax));
    EXPECT_EQ(a.CurTaxTrans, tax);
    EXPECT_TRUE(f.prompt.shown.empty());

    f.prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    EXPECT_FALSE(OpenInForceView(f.session, TransKind::Broker));
    // Unlike FindTransOfKind, this does not fall forward to a later record: at 40050 the tax
    // record of 40100 is not yet in force, so the view is refused with the same message as when
    // none exists.
    sel.Date = 40050;  // before the tax record
    EXPECT_FALSE(OpenInForceView(f.session, TransKind::Tax));
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "No broker information included.");
    EXPECT_EQ(f.prompt.shown[1].text, "No tax information included.");
    EXPECT_EQ(f.prompt.shown[1].style, Style::Exclamation);
}

TEST(FindTransOfKind, RecordedPricesAreFoundByRecord) {
    WorkFileFixture f;
    f.Grant(40000);
    // Price returns a record number, not a slot as Grant and Tax do. The search result follows
    // suit: the record is filled in and the slot stays 0.
    const std::int32_t p = f.Price(40050, 12);
    f.selection().Date = 40100;
    const FoundTransaction found = FindTransOfKind(f.session, TransKind::Price);
    EXPECT_EQ(found.record, p);
    EXPECT_EQ(found.slot, 0);
}

TEST(NextOfKind, StepsByKindAndSaysWhenNoneIsLeft) {
    WorkFileFixture f;
    const std::int16_t g = f.Grant(40000);
    const std::int16_t e1 = f.Exercise(g, 40400);
    const std::int16_t tax = f.Tax(40500);
    const std::int16_t e2 = f.Exercise(g, 40600);
    Account& a = f.account();
    // Slot and record number describe the same position and are set together, so that stepping
    // starts from a consistent state.
    a.CurrentTrans = e1;
    f.work().CurRecordNo = f.T(e1).RecordNo;

    ASSERT_TRUE(NextOfKind(f.session, TransKind::Exercise, ModeModify));
    EXPECT_EQ(a.CurrentTrans, e2) << "the tax record between is passed over";
    EXPECT_EQ(f.work().CurRecordNo, f.T(e2).RecordNo);

    f.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(NextOfKind(f.session, TransKind::Exercise, ModeModify));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "No next transaction of this type.");
    EXPECT_EQ(f.prompt.shown[0].style, Style::Information);
    EXPECT_EQ(a.CurrentTrans, e2) << "nothing moves";

    // From the exercise at 40600 the neighbour before it is the tax record at 40500, which a step
    // by exercise would have passed over.
    ASSERT_TRUE(PrevOfKind(f.session, TransKind::Any, ModeModify));
    EXPECT_EQ(a.CurrentTrans, tax) << "any kind: the neighbour in the chain";

    // The grant is the first record in the chain, so there is nothing before it to step to.
    a.CurrentTrans = g;
    f.work().CurRecordNo = f.T(g).RecordNo;
    f.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(PrevOfKind(f.session, TransKind::Grant, ModeModify));
    EXPECT_EQ(f.prompt.shown.back().text, "No previous transaction of this type.");
}

TEST(NextOfKind, RecordedPricesMoveTheRecordNotTheTransaction) {
    WorkFileFixture f;
    const std::int16_t g = f.Grant(40000);
    const std::int32_t p1 = f.Price(40100, 10);
    f.Tax(40150);
    const std::int32_t p2 = f.Price(40200, 11);
    // The starting point for prices is the record number alone; the current transaction is the
    // grant and has to stay so while the steps cross the tax record between the two prices.
    f.work().CurRecordNo = p1;
    f.account().CurrentTrans = g;
    ASSERT_TRUE(NextOfKind(f.session, TransKind::Price, ModeModify));
    EXPECT_EQ(f.work().CurRecordNo, p2);
    EXPECT_EQ(f.account().CurrentTrans, g);
    ASSERT_TRUE(PrevOfKind(f.session, TransKind::Price, ModeModify));
    EXPECT_EQ(f.work().CurRecordNo, p1);
}

// A browse that records what was shown and answers each window with a step.
struct ScriptedBrowse {
    Session& session;
    std::vector<int> steps;  // +1 Next, -1 Prev, 0 Exit, 2 closed otherwise
    std::vector<std::int32_t> shownRecords = {};
    std::vector<int> shownKinds = {};

    // Stands in for one window. It notes what it was asked to show, then leaves its step in the
    // session, where the browse loop finds it: a moved position, or BrowseExited. Step 2 changes
    // nothing.
    void operator()(int kind, int mode) {
        EXPECT_EQ(mode, ModeView);
        shownKinds.push_back(kind);
        shownRecords.push_back(session.work.CurRecordNo);
        // The kind was pushed just above, so the size minus one is the index of this window's
        // step. Once the script runs out the step is 0, Exit, which keeps a browse with too many
        // windows from running on forever.
        const int step = shownKinds.size() <= steps.size() ? steps[shownKinds.size() - 1] : 0;
        if (step == 1) NextOfKind(session, TransKind::Any, mode);
        if (step == -1) PrevOfKind(session, TransKind::Any, mode);
        if (step == 0) session.forms.BrowseExited = true;
    }
};

TEST(BrowseTransactions, WalksEveryKindFirstToLastAndBackThenPutsTheCurrentBack) {
    WorkFileFixture f;
    const std::int16_t g = f.Grant(40000);
    f.Tax(40000);  // same date as the grant: it comes first (lower kind)
    f.Price(40100, 10);
    f.Exercise(g, 40200);
    f.Add(TransKind::Split, 40300);
    f.Add(TransKind::Broker, 40300);
    // The current transaction is the second in the chain, yet the browse has to begin at the first
    // record, so starting at the current one would fail the list of kinds.
    f.account().CurrentTrans = g;
    f.work().CurRecordNo = f.T(g).RecordNo;
    const std::vector<std::int32_t> chain = f.ChainRecords();

    f.prompt.Answering(Answer::Ok);  // Next on the last record
    // Six Nexts in a chain of six records: five reach the last and the sixth fails, showing that
    // record again. Five Prevs then lead back to the first, where Exit ends it, twelve windows in
    // all.
    ScriptedBrowse browse{f.session, {1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, 0}};
    // std::ref makes the browse call this very object, so the records and kinds it collects can be
    // read afterwards and not be lost in a copy.
    BrowseTransactions(
        f.session, [](int) { return true; }, std::ref(browse));

    // Kind 3 stands twice in the middle because the failed Next shows the last record a second
    // time.
    const std::vector<int> kinds = {1, 6, 4, 5, 2, 3, 3, 2, 5, 4, 6, 1};
    EXPECT_EQ(browse.shownKinds, kinds);
    std::vector<std::int32_t> forward(chain.begin(), chain.end());
    EXPECT_EQ(std::vector<std::int32_t>(browse.shownRecords.begin(), browse.shownRecords.begin() + 6), forward);
    EXPECT_EQ(f.prompt.shown.at(0).text, "No next transaction of this type.");
    EXPECT_EQ(f.account().CurrentTrans, g) << "the current transaction is put back";
    EXPECT_EQ(f.work().CurRecordNo, f.T(g).RecordNo);
}

// The graph's click browses from its record; the graph is itself a viewer,
// so the current record comes back.
TEST(BrowseTransactions, FromAStartRecordReadOnlyThenPutsTheStateBack) {
    WorkFileFixture f;
    const std::int16_t g = f.Grant(40000);
    const std::int16_t tax = f.Tax(40100);
    f.Price(40200, 10);
    f.account().CurrentTrans = g;
    f.work().CurRecordNo = f.T(g).RecordNo;
    // An exit flag left over from an earlier browse must not keep this one from showing its first
    // window.
    f.session.forms.BrowseExited = true;
    std::vector<std::int32_t> shown;
    BrowseTransactions(
        f.session, [](int) { return true; },
        [&](int, int mode) {
            shown.push_back(f.work().CurRecordNo);
            EXPECT_EQ(mode, ModeView);
            EXPECT_EQ(f.account().CurrentTrans, tax);
            // The window's Next moves along the chain, then Exit.
            NextOfKind(f.session, TransKind::Any, mode);
            // The step before this has already moved the position to the price record. Exit still
            // wins, so the price is not shown, and the position has to be restored from what was
            // saved before the browse.
            f.session.forms.BrowseExited = true;
        },
        f.T(tax).RecordNo);
    EXPECT_EQ(shown, std::vector<std::int32_t>{f.T(tax).RecordNo});
    EXPECT_EQ(f.account().CurrentTrans, g);
    EXPECT_EQ(f.work().CurRecordNo, f.T(g).RecordNo);
}

TEST(BrowseTransactions, ClosingAWindowOtherwiseShowsTheSameTransactionAgain) {
    WorkFileFixture f;
    f.Grant(40000);
    // Two windows closed without a step, then Exit: the grant is shown three times, since
    // BrowseExited alone ends the browse here.
    ScriptedBrowse browse{f.session, {2, 2, 0}};
    BrowseTransactions(
        f.session, [](int) { return true; }, std::ref(browse));
    EXPECT_EQ(browse.shownKinds, (std::vector<int>{6, 6, 6}));
}

TEST(BrowseTransactions, EndsAtOnceWhenNothingCanBeShown) {
    WorkFileFixture empty;
    // Shared by both cases below, so it must still be 0 after the second one.
    int shows = 0;
    BrowseTransactions(
        empty.session, [](int) { return true; }, [&](int, int) { ++shows; });
    EXPECT_EQ(shows, 0) << "an empty chain";

    // The chain has records, but the filter accepts grants alone. The browse has to notice that it
    // ran through the chain without finding one to show, and end without calling the window.
    WorkFileFixture f;
    f.Tax(40000);
    f.Price(40100);
    BrowseTransactions(
        f.session, [](int kind) { return kind == TransKind::Grant; }, [&](int, int) { ++shows; });
    EXPECT_EQ(shows, 0) << "only kinds without a window";
}

TEST(BrowseTransactions, PassesOverKindsWithoutAWindow) {
    WorkFileFixture f;
    const std::int16_t g = f.Grant(40000);
    f.Tax(40100);
    f.Exercise(g, 40200);
    f.Price(40300);
    // One Ok for running off each end of the chain, first after the exercise and then before the
    // grant.
    f.prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    // The scripted step moves to the direct neighbour, even a tax or price record, so the browse
    // must carry on in the same direction until it meets a kind with a window.
    ScriptedBrowse browse{f.session, {1, 1, -1, -1, 0}};
    BrowseTransactions(
        f.session, [](int kind) { return kind == TransKind::Grant || kind == TransKind::Exercise; },
        std::ref(browse));
    // Next from the grant passes the tax record to the exercise. Next again meets just the price,
    // so the exercise returns with a message. Prev leads back to the grant, and a further Prev
    // finds nothing and shows the grant again.
    EXPECT_EQ(browse.shownKinds, (std::vector<int>{6, 5, 5, 6, 6}));
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "No next transaction of this type.");
    EXPECT_EQ(f.prompt.shown[1].text, "No previous transaction of this type.");
}

}  // namespace
}  // namespace vestora
