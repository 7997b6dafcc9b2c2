#include "forms/qa_main.h"

#include "model/account.h"

#include <algorithm>
#include <array>

namespace vestora {

namespace {

const std::array<std::string, 5>& Prompts() {
    static const std::array<std::string, 5> prompts = {
        "I want to:",
        "&Do It",
        // Not "&Continue": Alt+C is Cancel's, shown beside it.
        "C&ontinue",
        " Use a password with each stock options account.",
        " Do not use a password with each stock options account.",
    };
    return prompts;
}

const std::array<std::string, kStatementCount>& Statements() {
    static const std::array<std::string, kStatementCount> statements = {
        /*  0 */ " Open a stock options account.",
        /*  1 */ " Examine the data in the Sample stock option account.",
        /*  2 */ " Start a new stock options account.",
        /*  3 */ " Exit from the Vestora.",
        /*  4 */ "",  // the password statement: QAPromptText 3 or 4
        /*  5 */ "",  // no statement
        /*  6 */ " Get general help on the program.",
        /*  7 */ " Get help on the stock options information needed.",
        /*  8 */ " Get information or assistance about the calculator.",
        /*  9 */ " Get general information about tax calculations.",
        /* 10 */ " Read the calculator's warranty.",
        /* 11 */ " Read the calculator's license agreement.",
        /* 12 */ " Read about the Vestora.",
        /* 13 */ " Use this interface in subsequent sessions.",
        /* 14 */ " Switch to the other interface.",
        /* 15 */ " Find out about what-if analyses.",
        /* 16 */ " Save the information for the current stock options account.",
        /* 17 */ " Save the current account under a new name.",
        /* 18 */ " Find out about the conditions of the current grant.",
        /* 19 */ " View a summary of the transactions in the account.",
        /* 20 */ " Browse through the existing transactions.",
        /* 21 */ " Look at a graph of the transactions.",
        /* 22 */ " Change the current password.",
        /* 23 */ " Delete the password from the current account.",
        /* 24 */ " Add a new grant of options to the current account.",
        /* 25 */ " Modify the information about an existing grant of options.",
        /* 26 */ " Delete an existing grant of options from the current account.",
        /* 27 */ " Record an exercise of options.",
        /* 28 */ " Modify an exercise of options.",
        /* 29 */ " Delete an exercise of options.",
        /* 30 */ " Record current tax rates.",
        /* 31 */ " Modify a record of tax rates.",
        /* 32 */ " Delete a record of tax rates.",
        /* 33 */ " Record current broker fees.",
        /* 34 */ " Modify a record of broker fees.",
        /* 35 */ " Delete a record of broker fees.",
        /* 36 */ " Record information about a stock split.",
        /* 37 */ " Modify information about a stock split.",
        /* 38 */ " Delete information about a stock split.",
        /* 39 */ " Record the current market price for the stock.",
        /* 40 */ " Modify a record of the market price for the stock.",
        /* 41 */ " Delete a record of the market price for the stock.",
        /* 42 */ " Choose to view information about a single grant or all grants.",
        /* 43 */ " Choose a date at which to examine results.",
        /* 44 */ " Choose a hypothetical growth rate to apply to prices as dates change.",
        /* 45 */ " View the most recently entered tax rates.",
        /* 46 */ " View the most recently entered broker fee schedule.",
        /* 47 */ " Examine the current return if all exercisable options sold.",
        /* 48 */ " Conduct a what-if analysis of an exercise of options.",
        /* 49 */ " Print all transactions in the current account as a .CSV file.",
        /* 50 */ " Explore exercise plans.",
        /* 51 */ " Undo the last change.",
    };
    return statements;
}

// Guards every index into the table. Number 4 counts as a statement although its entry is empty,
// because its text comes from QAPromptText; 5 is a gap.
bool IsStatement(int number) { return number >= 0 && number < kStatementCount && number != 5; }

}  // namespace

const std::string& QAPromptText(int number) {
    // Gives numbers out of range something lasting to refer to, since the function returns a
    // reference.
    static const std::string none;
    return number >= 0 && number < static_cast<int>(Prompts().size()) ? Prompts()[number] : none;
}

std::string StatementText(int number, bool requestPassword) {
    // The wording offers the opposite of the setting passed in: true gives "Do not use a
    // password", false gives "Use a password".
    if (number == kPasswordStatement) return QAPromptText(requestPassword ? 4 : 3);
    return IsStatement(number) ? Statements()[number] : std::string();
}

// The result maps a place in the list to a statement number, so the list can be alphabetical while
// the numbers stay fixed. The password statement changes its place with its wording, from among
// the texts in D to those in U, so an order made for one setting does not fit the other.
std::vector<int> StatementListOrder(bool full, bool requestPassword) {
    std::vector<int> order;
    for (int n = 0; n <= (full ? kStatementCount - 1 : kShortListEnd); ++n)
        if (IsStatement(n)) order.push_back(n);
    // Compares character codes, so capitals sort before small letters. Equal texts would keep
    // their numeric order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return StatementText(a, requestPassword) < StatementText(b, requestPassword);
    });
    return order;
}

// Topics run in parallel with the statements: 6 gives 1606 and 15 gives 1615, the ends of the
// range for which the second value is true, while 16 gives 1616 and false. The number itself is
// not checked here.
StatementHelp StatementHelpFor(int number) {
    const int topic = 1600 + number;
    return {topic, topic >= 1606 && topic <= 1615};
}

std::optional<StatementPlan> PlanOfStatement(int number) {
    using A = StatementAction;
    if (!IsStatement(number)) return std::nullopt;
    if (number >= 24 && number <= 41) {
        static constexpr int kKinds[] = {TransKind::Grant, TransKind::Exercise, TransKind::Tax,
                                         TransKind::Broker, TransKind::Split, TransKind::Price};
        StatementPlan plan{A::Transaction, 0, kKinds[(number - 24) / 3],
                           static_cast<TransactionCommand>((number - 24) % 3)};
        return plan;
    }
    switch (number) {
        case 0: return StatementPlan{A::Open};
        case 1: return StatementPlan{A::OpenSample};
        case 2: return StatementPlan{A::NewAccountDialogue};
        case 3: return StatementPlan{A::Exit};
        case 4: return StatementPlan{A::TogglePassword};
        case 6: return StatementPlan{A::HelpTopic, 3};
        case 7: return StatementPlan{A::HelpTopic, 611};
        case 8: return StatementPlan{A::HelpTopic, 612};
        case 9: return StatementPlan{A::HelpTopic, 613};
        case 10: return StatementPlan{A::HelpTopic, 615};
        case 11: return StatementPlan{A::HelpTopic, 614};
        case 12: return StatementPlan{A::About};
        case 13: return StatementPlan{A::UseInterfacePermanently};
        case 14: return StatementPlan{A::SwitchInterfaces};
        case 15: return StatementPlan{A::HelpTopic, 619};
        case 16: return StatementPlan{A::Save};
        case 17: return StatementPlan{A::SaveAs};
        case 18: return StatementPlan{A::GrantStatus};
        case 19: return StatementPlan{A::Summary};
        case 20: return StatementPlan{A::Browse};
        case 21: return StatementPlan{A::Graph};
        case 22: return StatementPlan{A::ChangePassword};
        case 23: return StatementPlan{A::DeletePassword};
        case 42: return StatementPlan{A::GrantsIncluded};
        case 43: return StatementPlan{A::SelectDate};
        case 44: return StatementPlan{A::SetGrowth};
        case 45: return StatementPlan{A::TaxInForce};
        case 46: return StatementPlan{A::BrokerInForce};
        case 47: return StatementPlan{A::CurrentReturnDialogue};
        case 48: return StatementPlan{A::WhatIf};
        case 49: return StatementPlan{A::PrintToFile};
        case 50: return StatementPlan{A::ExplorePlans};
        case 51: return StatementPlan{A::Undo};
    }
    return std::nullopt;
}

// The selection is tested first, so the statement number is not looked at when no entry is chosen.
// Step 0 means the statement has not begun and the window must enter its step state; later presses
// only run the next step.
DoItPress DoItPressFor(bool entrySelected, int statement, int step) {
    if (!entrySelected) return DoItPress::AskToChoose;
    if (!PlanOfStatement(statement)) return DoItPress::Nothing;
    return step == 0 ? DoItPress::EnterStepsAndRun : DoItPress::Run;
}

// A selected date equal to today counts as today, even if it was chosen by hand; earlier and later
// dates are both captioned as selected.
std::string TaskDateCaption(DateSerial selectedDate, DateSerial today) {
    if (selectedDate == today) return "Today's Date: " + FormatLongDate(today);
    return "Selected Date: " + FormatLongDate(selectedDate);
}

// Names the actions that take several presses to finish and so need a QADialogue kept between
// them.
bool IsDialogue(StatementAction action) {
    return action == StatementAction::NewAccountDialogue || action == StatementAction::CurrentReturnDialogue;
}

}  // namespace vestora
