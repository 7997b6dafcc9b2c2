// The entries of the exercise and what-if window opened for a new exercise:
// choosing a grant, accepting the date, the sale price, the fair market
// value and the numbers to exercise and to sell, with the window's checks and
// messages; and "Add All", which records one exercise per grant planned.
// The figures themselves come from exercise_plan.h.
#pragma once

#include "forms/exercise_plan.h"
#include "model/account.h"
#include "model/values.h"

#include <string>
#include <string_view>
#include <vector>

namespace vestora {

class Session;

// The entry controls, for the focus and the key rules.
enum class ExerciseBox { None, GrantSelect, ExerDate, SalePrice, FMV, NumToExer, NumToSell, AddAll };

struct ExerciseWindowState {
    PlanEntries Entries;  // the texts of the boxes, the chosen grant and EntryFlags
    ExercisePlanFigures Figures;
    std::string ExerDateText;  // the text of the date box
    bool FmvChanged = false;   // a fair market value other than the sale price was entered
    bool WhatIf = false;       // the what-if box is checked: nothing can be recorded
    // A valid date was typed before any grant was chosen: the box keeps it,
    // and choosing a grant accepts it for that grant.
    bool DateWaitsForGrant = false;
};

// What accepting a box did, and where the window puts the focus.
struct EntryOutcome {
    bool Accepted = false;
    ExerciseBox Focus = ExerciseBox::None;  // None: the focus stays where it is
    bool SelectText = false;                // select the text of the box with the focus
};

// Opening for a new exercise (Exercise > Add, or the what-if button with
// whatIf): the date box shows the selected date and it is the exercise date; a
// current price above 0 fills the sale price and the fair market value; the
// exercisable count of all grants is shown. A calculation failure is reported
// with FormErrorMessage and the count stays blank.
ExerciseWindowState OpenExerciseNew(Session& session, bool whatIf);

// The items of the grant list: each description without trailing blanks.
std::vector<std::string> ExerciseGrantItems(const Account& account);

// The characters a box takes besides Enter: the money boxes digits, the colon,
// the full stop and Backspace; the number boxes digits, the full stop and
// Backspace. Other boxes take nothing here.
bool ExerciseBoxTakesKey(ExerciseBox box, int key);

// A key typed into a box of an editable window: false when it is discarded.
// With no grant chosen the four value boxes refuse every key with "You must
// first select a grant." (an information box in NumToExer, a warning box in
// the others); NumToExer refuses keys while the grant shows no exercisable
// option, NumToSell while no number to exercise has been accepted.
bool ExerciseBoxKey(Session& session, const ExerciseWindowState& state, ExerciseBox box,
                    int key);

// A double-click on list entry index (0-based): the number to exercise is
// kept for the grant chosen before, then this grant is chosen, the two number
// boxes are emptied and the figures recomputed. A date typed while no grant
// was chosen is then accepted for this grant as leaving the date box would
// (a refusal shows its message and the date box gets the focus), so that the
// date shown is always the date used. Refused, with nothing changed, for an
// index outside the list.
EntryOutcome ExerciseGrantChosen(Session& session, ExerciseWindowState& state, int index);

// Accepting a box, on Enter (byEnter) or when the focus leaves it for another
// control than Cancel. text is what the box holds. A refusal has shown its
// message; the box's flag is then cleared and its text selected. A calculation
// failure is reported with FormErrorMessage, the figures shown stay, and the
// focus goes to the sale price.
EntryOutcome AcceptExerDate(Session& session, ExerciseWindowState& state, std::string_view text,
                            bool byEnter);
EntryOutcome AcceptSalePrice(Session& session, ExerciseWindowState& state, std::string_view text,
                             bool byEnter);
EntryOutcome AcceptFMV(Session& session, ExerciseWindowState& state, std::string_view text,
                       bool byEnter);
EntryOutcome AcceptNumToExer(Session& session, ExerciseWindowState& state, std::string_view text,
                             bool byEnter);
EntryOutcome AcceptNumToSell(Session& session, ExerciseWindowState& state, std::string_view text,
                             bool byEnter);

// "Add All": with every entry accepted, records one exercise for each grant
// worked on (in grant order, each with its own plan's date, prices and
// numbers) through the work file and the account's lists, and returns true;
// the window then closes. With an entry missing it shows the five-line list
// of what is needed and records nothing; a plan that sells more than it
// exercises gets message 23 and nothing is recorded. In a what-if analysis
// nothing is ever recorded. All or none: when a record cannot be added (the
// account full, the work file failing: that message has been shown) the
// exercises recorded before it are taken back, the failing grant is named
// (AddAllFailedText) and false is returned.
bool ExerciseAddAll(Session& session, ExerciseWindowState& state);
std::string AddAllFailedText(const std::string& grantDescription);

// Opening on the recorded exercise CurrentTrans in ModeModify, ModeDelete,
// ModeView or ModeAdjust: the boxes show its date, sale price, fair market
// value (amount format) and the numbers exercised and sold; the plan is its
// grant; the rates in force at its date are made current and the figures
// computed (while adjusting too, though the boxes still need confirming). EntryFlags: AllEntered in Modify
// and Delete, EnteredGrant with AdjustingBit in Adjust. A calculation failure
// is reported and the figures stay blank.
ExerciseWindowState OpenExerciseRecorded(Session& session, int mode);

// The texts the window shows for the info label: blank, or "You must verify
// these entries." while adjusting.
std::string ExerciseInfoText(int mode);

// The what-if box's caption: "What-If Analysis", with " (F10 to calculate)"
// while it is checked.
std::string WhatIfCaption(bool checked);

// Accept in ModeModify and ModeAdjust: stores the chosen grant's plan into
// the exercise CurrentTrans when every box was accepted (in adjust mode all
// but the fair market value again) and returns Accepted. Otherwise shows
// message 18 and gives the first unconfirmed of SalePrice, FMV, NumToExer and
// NumToSell the focus with its text selected; a plan selling more than it
// exercises gets message 23 with NumToSell selected. Nothing changes then, nor
// when the work file fails (its message shown).
EntryOutcome ExerciseAccept(Session& session, ExerciseWindowState& state);

// Delete in ModeDelete: the exercise CurrentTrans leaves the account and the
// work file. False, with nothing changed, when the work file failed.
bool ExerciseDelete(Session& session);

// What Automod proposes for the exercise being adjusted: the numbers to
// exercise and sell times QtyAdjust of its grant, rounded as split counts are
// (RoundToLong); the sale price and the fair market value times PriceAdjust,
// as amounts of four decimals. Throws CalcError on overflow.
struct AutomodProposal {
    std::int32_t exercise = 0;
    std::int32_t sell = 0;
    Currency salePrice;
    Currency fairMarketValue;
    friend bool operator==(const AutomodProposal&, const AutomodProposal&) = default;
};
AutomodProposal ProposeAutomod(const Session& session, const ExerciseWindowState& state);
// Message 31's lines: CR LF, then "Number to exercise:", "Number to sell:",
// "Sale price:" and "Fair market value:", each with a tab and its value (the
// amounts as the window shows stored amounts, so that what Yes stores is
// what was shown), separated by CR LF.
std::string AutomodSuffix(const AutomodProposal& proposal);
// Asks message 31 (a question, Yes/No); Yes stores the proposal in the
// exercise CurrentTrans (a fair market value of 0 takes the adjusted sale
// price) and returns true. No, or a failing work file, changes nothing.
bool ExerciseAutomod(Session& session, const ExerciseWindowState& state);

}  // namespace vestora
