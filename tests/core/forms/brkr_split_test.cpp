/*
 * Drives the broker and stock split forms as their windows do: a set of box texts goes in, and the
 * result is either a slot number above zero or a check that names the failing box. Stored records
 * are then read back through the fixture. A refusal takes an answer queued on the scripted prompt
 * beforehand. The split tests also follow the session fields that add, accept and delete leave
 * behind for the recheck.
 */
#include "forms/brkr_info.h"
#include "forms/opt_conditions.h"
#include "forms/stock_split.h"

#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::WorkFileFixture;

TEST(BrokerInfo, StoresAsTypedAndShowsBack) {
    WorkFileFixture f;
    BrokerCheck check;
    const std::int16_t slot = BrokerAdd(f.session, {"01/15/2024", "Smith & Sons", "19.95", ".035"}, check);
    // A refusal returns 0, so the slot must be known to be above zero before it indexes the
    // account.
    ASSERT_GT(slot, 0);
    EXPECT_EQ(f.T(slot).BrokerFlat, Currency::FromDouble(19.95));
    EXPECT_FLOAT_EQ(f.T(slot).BrokerPerShare, 0.035f) << "not divided by 100";
    // The texts are rebuilt from the stored numbers, not remembered as typed: ".035" comes back as
    // "0.035".
    const BrokerTexts shown = BrokerTextsOf(f.T(slot));
    EXPECT_EQ(shown.BrokerName, "Smith & Sons");
    EXPECT_EQ(shown.BrFlatRate, "19.95");
    EXPECT_EQ(shown.BrComm, "0.035");

    const std::int16_t empty = BrokerAdd(f.session, {"02/01/2024", "", "", ""}, check);
    ASSERT_GT(empty, 0);
    EXPECT_EQ(f.T(empty).BrokerName, FixedText("")) << "a blank name";
    EXPECT_EQ(f.T(empty).BrokerFlat, Currency());
    EXPECT_TRUE(f.Consistent());
}

// A text read from a file may end in NUL bytes as well as blanks: neither is
// shown in a box, and what the window shows is what FixedText shows.
TEST(StoredTexts, BrokerAndGrantWindowsShowThemWithoutTrailingNulsOrBlanks) {
    TransactionFields record;
    // The explicit length keeps the NULs, which would otherwise end the literal: four bytes of
    // name, two NULs and two blanks make 8. Byte E9 is the Windows-1252 e with acute accent and
    // must come back as the same Unicode letter.
    record.BrokerName = FixedText(std::string_view("Caf\xe9\0\0  ", 8));
    record.Description = FixedText(std::string_view("Plan \0 ", 7));
    EXPECT_EQ(BrokerTextsOf(record).BrokerName, "Caf\u00e9");
    EXPECT_EQ(GrantTextsOf(record).Description, "Plan");
}

TEST(BrokerInfo, RefusalsSelectTheirBox) {
    WorkFileFixture f;
    f.prompt.Answering(Answer::Ok).Answering(Answer::Ok).Answering(Answer::Ok);
    BrokerCheck check;
    EXPECT_EQ(BrokerAdd(f.session, {"2/30/2024", "", "", ""}, check), 0);
    EXPECT_EQ(check.failing, BrokerBox::BrEventDate);
    EXPECT_EQ(BrokerAdd(f.session, {"02/01/2024", "x", "99999999999999999999", ""}, check), 0);
    EXPECT_EQ(check.failing, BrokerBox::BrFlatRate);
    // A name Windows-1252 cannot hold.
    EXPECT_EQ(BrokerAdd(f.session, {"02/01/2024", "\u4e2d", "", ""}, check), 0);
    EXPECT_EQ(check.failing, BrokerBox::BrokerName);
    ASSERT_EQ(f.prompt.shown.size(), 3u);
    EXPECT_EQ(f.prompt.shown[2].text,
              "Unknown error. Save your work.\r\nThe name holds a character that cannot be stored.");
    EXPECT_EQ(f.account().FirstTrans, 0) << "nothing stored";
}

// A commission beyond the float range, of either sign, gets the overflow
// report at its box and is never stored as an infinity.
TEST(BrokerInfo, ACommissionBeyondTheFloatRangeIsRefused) {
    // 1e39 is still a valid double, but the largest float is about 3.4e38, so narrowing it
    // unchecked would give an infinity.
    for (const char* perShare : {"1e39", "-1e39"}) {
        WorkFileFixture f;
        f.prompt.Answering(Answer::Ok);
        BrokerCheck check;
        EXPECT_EQ(BrokerAdd(f.session, {"02/01/2024", "x", "5", perShare}, check), 0) << perShare;
        EXPECT_EQ(check.failing, BrokerBox::BrComm) << perShare;
        ASSERT_EQ(f.prompt.shown.size(), 1u) << perShare;
        EXPECT_EQ(f.prompt.shown[0].text,
                  "A value on this form is too large.\r\n"
                  "You may need tax accountants and lawyers instead of a calculator.");
        EXPECT_EQ(f.account().FirstTrans, 0) << "nothing stored";
    }
}

TEST(BrokerInfo, DeleteLeavesTheRecordInForce) {
    WorkFileFixture f;
    BrokerCheck check;
    const std::int16_t slot = BrokerAdd(f.session, {"01/15/2024", "A", "", ""}, check);
    f.selection().Date = DateSerialFromYMD(2024, 3, 1);
    // The slot is made the current broker by hand. After the delete this field must be 0, so that
    // it no longer points at the removed record.
    f.account().CurBrokerTrans = slot;
    ASSERT_TRUE(BrokerDelete(f.session, slot));
    EXPECT_EQ(f.account().CurBrokerTrans, 0);
}

TEST(StockSplit, TypesOfStoredSplits) {
    // The ratio decides, not the numbers themselves: 2 to 4 counts as 1 to 2. A reverse split such
    // as 3 to 1 has no standard type.
    struct Row { float before, after; SplitType type; } rows[] = {
        {1, 2, SplitType::TwoForOne}, {2, 4, SplitType::TwoForOne}, {1, 3, SplitType::ThreeForOne},
        {2, 3, SplitType::ThreeForTwo}, {2, 5, SplitType::Other}, {3, 1, SplitType::Other},
    };
    for (const Row& r : rows) EXPECT_EQ(SplitTypeOf(r.before, r.after), r.type) << r.before << " " << r.after;
    EXPECT_EQ(StandardSplitNumbers(SplitType::ThreeForTwo), (SplitNumbers{2, 3}));
    EXPECT_FALSE(StandardSplitNumbers(SplitType::Other).has_value());
}

TEST(StockSplit, ChecksOfAnOtherSplitInOrder) {
    // The original number is checked completely before the new one: with both empty only the
    // original is reported, and the new number is reached once the original is 2.
    struct Row {
        const char* org;
        const char* num;
        SplitBox failing;
        const char* message;
    } rows[] = {
        {"", "", SplitBox::OrgNum, "This field requires a value: \r(original number of shares)"},
        {"0", "", SplitBox::OrgNum, "Enter a value other than zero (0).\r(original number of shares)"},
        {"2", "", SplitBox::NewNum, "This field requires a value: \r(new number of shares)"},
        {"2", "0", SplitBox::NewNum, "Enter a value other than zero (0).\r(new number of shares)"},
        {"40000", "5", SplitBox::OrgNum, nullptr},  // beyond 16 bits: the overflow report
    };
    for (const Row& r : rows) {
        WorkFileFixture f;
        f.prompt.Answering(Answer::Ok);
        // The texts take the new number before the original one, the reverse of the row's order.
        SplitTexts texts{"01/15/2024", SplitType::Other, r.num, r.org};
        const SplitCheck check = ValidateSplitFields(f.session, texts);
        EXPECT_FALSE(check.ok) << r.org << "/" << r.num;
        EXPECT_EQ(check.failing, r.failing) << r.org << "/" << r.num;
        ASSERT_EQ(f.prompt.shown.size(), 1u) << "a refusal always says why";
        if (r.message) {
            EXPECT_EQ(f.prompt.shown[0].text, r.message);
        }
    }
    WorkFileFixture f;
    f.prompt.Answering(Answer::Ok);
    EXPECT_EQ(ValidateSplitFields(f.session, {"01/15/2024", SplitType::None, "", ""}).failing, SplitBox::Type)
        << "no type chosen is refused, never stored as 0 for 0";
}

TEST(StockSplit, AddAcceptAndDeleteLeaveWhatTheRecheckNeeds) {
    WorkFileFixture f;
    f.Grant(DateSerialFromYMD(2020, 1, 1));
    SplitCheck check;
    const std::int16_t slot = SplitAdd(f.session, {"01/15/2024", SplitType::Other, "5", "2.5"}, check);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(f.T(slot).SplitBefore, 2) << "2.5 rounds half to even";
    EXPECT_EQ(f.T(slot).SplitAfter, 5);
    EXPECT_EQ(f.session.forms.ChangedSplitDate, DateSerialFromYMD(2024, 1, 15));

    ASSERT_TRUE(SplitAccept(f.session, slot, {"02/01/2024", SplitType::ThreeForTwo, "", ""}, check));
    // ChangeKind is 1 after an accept and 0 after the delete below. The saved pair holds the
    // numbers just accepted, 2 and 3, not the earlier 2 and 5.
    EXPECT_EQ(f.session.forms.ChangeKind, 1);
    EXPECT_EQ(f.session.forms.SavedSplitBefore, 2);
    EXPECT_EQ(f.session.forms.SavedSplitAfter, 3);

    ASSERT_TRUE(SplitDelete(f.session, slot));
    EXPECT_EQ(f.session.forms.ChangeKind, 0);
    // The delete reports the date the split had by then, 02/01/2024 from the accept, not the one
    // it was added with.
    EXPECT_EQ(f.session.forms.ChangedSplitDate, DateSerialFromYMD(2024, 2, 1));
    EXPECT_TRUE(f.Consistent());
}

TEST(StockSplitRules, AStandardTypeKeepsTheStoredNumbersThatMakeIt) {
    struct Row {
        const char* name;
        SplitType type;
        // Numbers the split already had. They survive only if they make the chosen type: 2 and 4
        // stay for two for one, while three for one replaces them with 1 and 3.
        std::optional<SplitNumbers> kept;
        SplitNumbers stored;
    } rows[] = {
        {"4 for 2 accepted as 2 for 1", SplitType::TwoForOne, SplitNumbers{2, 4}, {2, 4}},
        {"no numbers kept", SplitType::TwoForOne, std::nullopt, {1, 2}},
        {"another type chosen", SplitType::ThreeForOne, SplitNumbers{2, 4}, {1, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WorkFileFixture f;
        const SplitTexts texts{"01/15/2024", r.type, "", ""};
        const SplitCheck check = ValidateSplitFields(f.session, texts, r.kept);
        ASSERT_TRUE(check.ok);
        EXPECT_EQ(check.fields.SplitBefore, r.stored.before);
        EXPECT_EQ(check.fields.SplitAfter, r.stored.after);
    }
    Transaction t;
    t.SplitBefore = 2;
    t.SplitAfter = 4;
    EXPECT_EQ(StoredSplitNumbers(t), (SplitNumbers{2, 4}));
    // Only whole numbers within 16 bits are given back, so 2.5 and 40000 both yield no value
    // instead of a rounded or wrapped one.
    t.SplitAfter = 2.5f;
    EXPECT_EQ(StoredSplitNumbers(t), std::nullopt);
    t.SplitAfter = 40000;
    EXPECT_EQ(StoredSplitNumbers(t), std::nullopt);
}

}  // namespace
}  // namespace vestora
