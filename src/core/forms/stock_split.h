// What the stock split window decides: the type of a stored split, the numbers
// of each type, the checks of Add and Accept, and what Add, Accept and Delete
// leave for the re-check of later exercises.
#pragma once

#include "model/account.h"
#include "model/messages.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vestora {

class Session;

// The option buttons Splits(0) to Splits(3); None before any choice.
enum class SplitType { TwoForOne = 0, ThreeForOne = 1, ThreeForTwo = 2, Other = 3, None = 4 };

// The window's two heights in twips: without and with the custom area.
inline constexpr int kSplitHeight = 2775;
inline constexpr int kSplitHeightOther = 3990;

// The type of a stored split, from the ratio after / before in single
// precision: 2, 3 and 1.5 are the standard types (4 for 2 shows as 2 for 1),
// anything else Other.
SplitType SplitTypeOf(float before, float after);

struct SplitNumbers {
    std::int16_t before = 0;
    std::int16_t after = 0;
    friend bool operator==(const SplitNumbers&, const SplitNumbers&) = default;
};
// 1 and 2, 1 and 3, 2 and 3 for the standard types; nothing for the others.
std::optional<SplitNumbers> StandardSplitNumbers(SplitType type);

// A stored split's own numbers; none when they are not 16-bit whole numbers.
std::optional<SplitNumbers> StoredSplitNumbers(const TransactionFields& split);

struct SplitTexts {
    std::string SplitDate;
    SplitType type = SplitType::None;
    std::string NewNum, OrgNum;  // the custom boxes: after, before
};

enum class SplitBox { None, SplitDate, Type, NewNum, OrgNum };

struct SplitCheck {
    bool ok = false;
    SplitBox failing = SplitBox::None;
    DateParseResult dateSelection;  // when the date failed: what to select
    TransactionFields fields;  // when ok: Kind, TransDate, SplitBefore, SplitAfter
};

// In order: the date (ParseDate's message); a type chosen (message 2 with
// "SPLIT TYPE", the frame's caption: a split of 0 for 0 would make every
// figure fail); for Other, OrgNum then NewNum missing (message 2) or 0 (message 39), each with its
// name on a second line; a number that does not fit 16 bits gets the
// overflow report. The custom numbers round half to even; a standard type
// stores its numbers, or kept (a stored split's own) when they make that type.
SplitCheck ValidateSplitFields(Session& session, const SplitTexts& texts,
                               std::optional<SplitNumbers> kept = std::nullopt);

// Add and Accept after the checks, then ShowStatus(1) of the main window.
// Both set ChangedSplitDate; Accept also ChangeKind 1 and the saved numbers
// (the caller of Add sets ChangeKind 2 before the re-check). Accept keeps the
// split's own numbers under its standard type: a 4 for 2 stays 4 for 2.
std::int16_t SplitAdd(Session& session, const SplitTexts& texts, SplitCheck& check);
bool SplitAccept(Session& session, std::int16_t slot, const SplitTexts& texts, SplitCheck& check);
// Delete: no question; ChangedSplitDate, ChangeKind 0 and the saved numbers
// from the split, then ShowStatus(1), as after Add and Accept, since every
// figure after the split changes.
bool SplitDelete(Session& session, std::int16_t slot);

}  // namespace vestora
