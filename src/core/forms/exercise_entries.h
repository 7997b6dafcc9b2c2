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
};

// What accepting a box did, and where the window puts the focus.
struct EntryOutcome {
    bool Accepted = false;
    ExerciseBox Focus = ExerciseBox::None;  // None: the focus stays where it is
    bool SelectText = false;                // select the text of the box with the focus
};

// Opening for a new exercise (Exercise > Add, or the what-if button with
// whatIf): the date box shows SelectedDate and it is the exercise date; a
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
// boxes are emptied and the figures recomputed. Refused, with nothing changed,
// for an index outside the list.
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
// of what is needed and records nothing. In a what-if analysis nothing is
// ever recorded. When a record cannot be added (the account full, the work
// file failing: the message has been shown) the exercises recorded before it
// stay and false is returned.
bool ExerciseAddAll(Session& session, ExerciseWindowState& state);

}  // namespace vestora
