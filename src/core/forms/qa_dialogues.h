// The two dialogues held inside the task-statement window: the new account
// (statement 2: nine questions, a summary, then the account with its broker
// and tax windows) and the current return (statement 47: the market price,
// then the returns). Each call is one press of Do It or Continue. What the
// window shows (the prompt, its entry box, the explanation area, the returns
// frame) is kept in QADialogue; the window paints it and applies the outcome
// to its entry box.
#pragma once

#include "forms/main_figures.h"
#include "model/account.h"
#include "model/messages.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

class Session;
class FileCommands;

inline constexpr int kNewAccountStatement = 2;
inline constexpr int kCurrentReturnStatement = 47;
// The prompt that heads the new account's summary, and the price prompt.
inline constexpr int kSummaryPrompt = 14;
inline constexpr int kPricePrompt = 15;

// The explanation area: its two heights in twips and its two backgrounds
// (platform colour values, &H00BBGGRR).
inline constexpr int kExplanationHeight = 855;
inline constexpr int kSummaryHeight = 2655;
inline constexpr std::uint32_t kWhite = 0x00FFFFFF;
inline constexpr std::uint32_t kCyan = 0x00FFFF00;

// QAPrompts 5 to 15: the questions; "" otherwise and for 14, the summary's
// heading, which NewAccountSummary gives with its line breaks.
const std::string& DialoguePromptText(int number);
// QAExplanations: what is printed under a prompt; newLine is NewLine. ""
// for 14 and for numbers that are no prompt of a dialogue.
std::string QAExplanation(int number, std::string_view newLine);

// ---- The entry box ------------------------------------------------------------------

// The box's character rule, chosen by QAStatement × 100 + QAPromptNo.
enum class QAKeyFilter { None, Description, Date, WholeNumber, Decimal };
QAKeyFilter QAKeyFilterFor(int statement, int promptNo);

enum class QAKeyAction {
    Take,              // the box takes the key
    TakeDroppingLast,  // the box is full: its last character goes, the caret stays, the key is taken
    Discard,
    PressContinue,     // Enter: the key goes, Continue is pressed
    ValidateDate,      // Enter in a date box: the date is checked, nothing continues
};

// The 30-character description: the full stop always taken, every other key
// as the transaction windows' text boxes take it (box_rules.h); Enter
// presses Continue.
QAKeyAction DescriptionKeys(char32_t key, int length, bool caretAtEnd);
// Digits and Backspace; Enter presses Continue.
QAKeyAction WholeNumberKeys(char32_t key);
// Digits, the full stop, the colon and Backspace; Enter presses Continue.
QAKeyAction DecimalKeys(char32_t key);
// A typed key under the filter: length is the box's text without a
// selection, caretAtStart that nothing stands before the caret.
QAKeyAction QAEntryKey(QAKeyFilter filter, char32_t key, int length, bool caretAtEnd, bool caretAtStart);

// Whether a paste or a drop may turn before into text: each character as
// typing would take it; a description of storable characters no longer than
// 30 characters or than before.
bool QAEntryAccepts(QAKeyFilter filter, std::string_view text, std::string_view before);

// ---- The dialogues --------------------------------------------------------------------

// What the window shows and the state of the dialogue running in it.
struct QADialogue {
    int Statement = -2;  // QAStatement
    int Step = 0;        // QAStep: the steps completed
    int PromptNo = 0;    // QAPromptNo: the prompt last shown
    Transaction QANewGrant;

    // The prompt label and the entry box.
    bool PromptShown = false;
    std::string PromptLabel;
    int BoxWidth = 1455;  // twips
    std::string Proposed;  // the box's text when the prompt is shown
    // The explanation area: each text printed in turn with PrintWrapped, a
    // text's line breaks beginning a new one.
    bool TextShown = false;
    int TextHeight = kExplanationHeight;
    std::uint32_t TextBackground = kWhite;
    std::vector<std::string> Printed;
    // The returns frame.
    bool FrameShown = false;
    MainFigures Figures;
};

// What the window does with its entry box after a step.
enum class QAOutcome {
    NewPrompt,       // the box takes Proposed and the focus
    SelectText,      // refused: the box's text is selected (SelectField)
    SelectDatePart,  // refused date: the selection of DateSelection
    Shown,           // the summary or the returns are shown; the box is left alone
    Stays,           // nothing changed (the account could not take the grant, already reported)
    Ended,           // back to the list
};

struct QAStepResult {
    QAOutcome outcome = QAOutcome::Stays;
    DateParseResult dateSelection;
};

// ShowPrompt: the prompt, the box width and its proposed text, the
// explanation on white at the explanation's height (a summary's height would
// cover the prompt); QAPromptNo follows.
void ShowPrompt(QADialogue& d, int prompt, int widthTwips, std::string proposed, std::string_view newLine);
// RequireValue: message 2 followed by the prompt's text, a warning.
void RequireValue(Session& session, int prompt);
// F1 in the box: the explanation again, on cyan.
void ExplainAgain(QADialogue& d, std::string_view newLine);

// The broker and the tax windows that complete a new account, each shown in
// the mode given (ModeNew); either may be cancelled.
struct NewAccountDialogueWindows {
    std::function<void(Session&, int mode)> broker;
    std::function<void(Session&, int mode)> tax;
};

// One step of statement 2. Step 0 gives up the open account (the save
// question first; Cancel there ends the dialogue) and any work file left
// open, and begins a new one under the untitled title; steps 1 to 9 check
// and keep the answers to prompts 5 to 13 with the grant window's own checks
// and conversions (a refusal or a run-time failure keeps nothing and repeats
// the step); the summary follows; step 10 adds the grant as the grant
// window's Add does and completes the account: open, untitled, changed,
// with its broker and tax windows, and the full list.
QAStepResult NewAccountDialogue(Session& session, FileCommands& files, QADialogue& d, std::string_view boxText,
                                const NewAccountDialogueWindows& windows);

// The summary's paragraphs: prompt 14 (its lines and the blank line its last
// line break leaves), then each of prompts 5 to 13 followed by its value
// (numbers with a blank before them unless negative).
std::vector<std::string> NewAccountSummary(const Transaction& grant, std::string_view newLine);

// The final exercise date proposed for a grant date: the same month and day
// ten years later (29 February rolls over to 1 March); nothing beyond 9999.
std::string ProposedFinalDate(DateSerial grantDate);

// One step of statement 47: the price prompt; the price taken as the selected price
// and the returns shown (a refusal or a run-time failure keeps nothing and
// repeats the step); the frame hidden and the dialogue ended.
QAStepResult CurrentReturnDialogue(Session& session, QADialogue& d, std::string_view boxText);

// The current return's four figures at the selected price and date: all
// grants while all are selected, else CurrentGrant alone; empty when there is no
// such grant. The additional tax is empty unless the rates in force have
// estimates. Throws CalcError.
MainFigures CurrentReturnFigures(Account& account, const Selection& selection);

// CancelNewAccount: on the summary, the new account is given up and the
// dialogue begins again with the next Continue.
void CancelNewAccount(FileCommands& files, QADialogue& d);

// Cancel pressed in the step state: CancelNewAccount on the summary (false:
// the window stays in its step state); otherwise the dialogue ends, and a new
// account begun but not completed is given up with it (true: back to the
// list).
bool CancelPressed(FileCommands& files, QADialogue& d);

}  // namespace vestora
