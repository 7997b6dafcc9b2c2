// What the task-statement window decides: its statements and the order it
// lists them in, the short list without an account and the full one with it,
// the password statement's two texts, where F1 on a statement opens its
// topic, and what each statement does (the window runs it through the same
// commands and windows as the menu-and-button window).
#pragma once

#include "model/values.h"

#include <optional>
#include <string>
#include <vector>

namespace vestora {

// Statement numbers 0 to 51 (there is no 5); 0 to 14 form the short list.
inline constexpr int kStatementCount = 52;
inline constexpr int kShortListEnd = 14;
inline constexpr int kPasswordStatement = 4;
inline constexpr int kNoStatement = -2;

// The window's own texts: 0 "I want to:", 1 "&Do It", 2 "C&ontinue", and the
// password statement's two texts 3 and 4.
const std::string& QAPromptText(int number);

// A statement's text (each begins with a blank). requestPassword chooses the
// password statement's text: while a password is requested it offers not to.
std::string StatementText(int number, bool requestPassword);

// The statements of the short or the full list, in the order the list shows
// them: ascending by text.
std::vector<int> StatementListOrder(bool full, bool requestPassword);

// F1 on a statement: its topic (1600 plus its number) opens in the help
// window for 1606 to 1615, as a pop-up otherwise.
struct StatementHelp {
    int topic = 0;
    bool inWindow = false;
};
StatementHelp StatementHelpFor(int number);

// What a statement does.
enum class StatementAction {
    Open, OpenSample, NewAccountDialogue, Exit, TogglePassword, HelpTopic, About,
    UseInterfacePermanently, SwitchInterfaces, Save, SaveAs, GrantStatus, Summary, Browse, Graph,
    ChangePassword, DeletePassword, Transaction, GrantsIncluded, SelectDate, SetGrowth, TaxInForce,
    BrokerInForce, CurrentReturnDialogue, WhatIf, PrintToFile, ExplorePlans,
    Undo,
};

// The transaction windows' statements (24 to 41): the kind and the command.
enum class TransactionCommand { Add, Modify, Delete };

struct StatementPlan {
    StatementAction action = StatementAction::Exit;
    int helpTopic = 0;  // HelpTopic
    int kind = 0;       // Transaction: 1 tax to 6 grant
    TransactionCommand command = TransactionCommand::Add;
};
// nullopt for a number that is no statement.
std::optional<StatementPlan> PlanOfStatement(int number);

// What a press of Do It (Continue while a statement runs) does: with no entry
// selected it asks for one (message 40); with the statement given up by the
// return to the list nothing happens until an entry is chosen again; the first
// step of a statement first puts the window into its step state.
enum class DoItPress { AskToChoose, Nothing, EnterStepsAndRun, Run };
DoItPress DoItPressFor(bool entrySelected, int statement, int step);

// The date line above the list: "Today's Date: " and today, or "Selected
// Date: " and the date chosen, as "dddd, dd mmmm yyyy".
std::string TaskDateCaption(DateSerial selectedDate, DateSerial today);

// The two statements that lead through a dialogue held in the window
// (forms/qa_dialogues.h), one step per Continue, instead of running at once.
bool IsDialogue(StatementAction action);

}  // namespace vestora
