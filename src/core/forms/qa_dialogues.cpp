#include "forms/qa_dialogues.h"

#include "calc/calc_support.h"
#include "forms/box_rules.h"
#include "forms/file_commands.h"
#include "forms/opt_conditions.h"
#include "forms/record_texts.h"
#include "model/text_encoding.h"
#include "session.h"
#include "session_files.h"
#include "storage/record_edits.h"

#include <array>
#include <exception>

namespace vestora {

namespace {

constexpr int kFirstPrompt = 5;
constexpr int kLastQuestion = 13;
constexpr int kDescriptionWidth = 3615;
constexpr int kBoxWidth = 1455;
// Steps 1 to 9 answer prompts 5 to 13; step 10 is Continue on the summary.
constexpr int kCreateStep = 10;

// Entry 0 is prompt 5, so a prompt's index is its number less kFirstPrompt: prompt 15 is entry 10,
// the last. Callers go through DialoguePromptText, which checks the range.
const std::array<std::string, 11>& Prompts() {
    static const std::array<std::string, 11> prompts = {
        /*  5 */ "Description of the grant: ",
        /*  6 */ "Date of the grant (mm/dd/yyyy): ",
        /*  7 */ "Date of grant termination (mm/dd/yyyy): ",
        /*  8 */ "Number of options: ",
        /*  9 */ "Price of option: ",
        /* 10 */ "Initial wait (months): ",
        /* 11 */ "Initial percentage vested: ",
        /* 12 */ "Percent vested each period: ",
        /* 13 */ "Vesting period (months): ",
        /* 14 */ "",  // the summary's heading, which holds line breaks (SummaryHeading)
        /* 15 */ "Current market price: ",
    };
    return prompts;
}

std::string SummaryHeading(std::string_view nl) {
    const std::string n(nl);
    return "Are these the values that you want for your new options account?" + n +
           "Click Continue to continue creating the new account. " + n +
           "Click Cancel to remove these values and then Continue to begin again." + n;
}

// A text printed paragraph by paragraph, each line break beginning one, so
// that every line is indented as PrintWrapped indents a text.
std::vector<std::string> Paragraphs(std::string_view text, std::string_view newLine) {
    std::vector<std::string> parts;
    for (std::size_t at; (at = text.find(newLine)) != std::string_view::npos; text.remove_prefix(at + newLine.size()))
        parts.emplace_back(text.substr(0, at));
    if (!text.empty() || parts.empty()) parts.emplace_back(text);
    return parts;
}

// The standard conversion of a number to text: a blank stands where a minus
// sign would.
std::string Signed(std::string plain) { return plain.starts_with('-') ? plain : " " + plain; }

// Runs a step's work; a run-time failure is reported and refuses the step.
template <typename Work>
QAStepResult Guarded(Session& session, Work work) {
    try {
        return work();
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    } catch (const std::exception& error) {
        FormErrorMessage(session, error);
    }
    return {QAOutcome::SelectText, {}};
}

// Turns a failed grant window check into an outcome for the entry box. Only a refused date part
// carries a selection; other refusals select the whole text.
QAStepResult Refusal(const GrantCheck& check) {
    if (check.how == GrantEnter::SelectDatePart) return {QAOutcome::SelectDatePart, check.dateSelection};
    return {QAOutcome::SelectText, {}};
}

// Replaces the prompt with the summary. Setting PromptNo to 14 is what lets CancelPressed
// recognise the summary, and the prompt is hidden because the taller explanation area would cover
// it.
void ShowSummary(Session& session, QADialogue& d) {
    d.PromptNo = kSummaryPrompt;
    d.PromptShown = false;
    d.TextShown = true;
    d.TextHeight = kSummaryHeight;
    d.TextBackground = kCyan;
    d.Printed = NewAccountSummary(d.QANewGrant, session.startup.NewLine);
}

QAStepResult BeginNewAccount(Session& session, FileCommands& files, QADialogue& d) {
    StartupState& s = session.startup;
    if (s.AccountOpen || s.AccountUntitled) {
        if (files.AskToSave(FileOp::Open) == SaveAnswer::Cancelled) return {QAOutcome::Ended, {}};
    }
    // Whatever was open goes, a work file left by an earlier dialogue or New
    // among it, so that nothing can later write it over an account's file.
    files.EnterNoAccountState();
    SetWindowTitle(session, UntitledSuffix());
    if (!NewAccount(session)) {
        files.EnterNoAccountState();
        return {QAOutcome::Ended, {}};
    }
    d.QANewGrant = Transaction{};
    d.Step = 1;
    ShowPrompt(d, kFirstPrompt, kDescriptionWidth, "", s.NewLine);
    return {QAOutcome::NewPrompt, {}};
}

// Steps 1 to 9: the answer to the prompt shown, checked and converted as the
// grant window checks and converts the same box.
QAStepResult TakeAnswer(Session& session, QADialogue& d, std::string_view text) {
    // Step 1 gives prompt 5 and box 0, step 9 gives prompt 13 and box 8. kGrantBoxes must
    // therefore list its boxes in the order of the prompts.
    const int prompt = kFirstPrompt + d.Step - 1;
    const GrantBox box = kGrantBoxes[d.Step - 1];
    // Checks and conversion work on a copy, so a refusal or an exception leaves the answers
    // already kept in QANewGrant as they were.
    TransactionFields answered = d.QANewGrant;
    if (auto refused = CheckGrantBox(session, box, text, DialoguePromptText(prompt), answered))
        return Refusal(*refused);
    if (!StoreGrantBox(session, box, text, answered)) return {QAOutcome::SelectText, {}};
    // Assigns only the TransactionFields part of the grant; members that Transaction adds to it
    // are not touched.
    static_cast<TransactionFields&>(d.QANewGrant) = answered;
    ++d.Step;
    if (prompt == kLastQuestion) {
        ShowSummary(session, d);
        return {QAOutcome::Shown, {}};
    }
    std::string proposed;
    // box is the one just answered, while the proposal is for the next prompt: after the
    // description, prompt 6 is offered today's date, and after the grant date, prompt 7 is offered
    // the date ten years on. The other prompts start with an empty box.
    if (box == GrantBox::Description) proposed = FormatDate(session.startup.Today);
    if (box == GrantBox::DateGranted) proposed = ProposedFinalDate(answered.GrantDate);
    ShowPrompt(d, prompt + 1, kBoxWidth, proposed, session.startup.NewLine);
    return {QAOutcome::NewPrompt, {}};
}

// Step 10: the grant added through the grant window's own operation, then
// the account completed.
QAStepResult CreateAccount(Session& session, QADialogue& d, const NewAccountDialogueWindows& windows) {
    Account& a = session.account;
    StartupState& s = session.startup;
    Transaction grant = d.QANewGrant;
    grant.Kind = TransKind::Grant;
    grant.TransDate = grant.GrantDate;
    const std::int16_t slot = AddTransaction(session, grant);
    if (slot == 0) return {QAOutcome::Stays, {}};
    grant = a.Transactions[static_cast<std::size_t>(slot)];
    d.Step = kCreateStep + 1;
    s.AccountUntitled = true;
    s.AccountOpen = true;
    StartPricesFromGrant(session, grant);
    for (const auto& window : {windows.broker, windows.tax}) {
        session.forms.FormCancelled = false;
        if (window) window(session, ModeNew);
    }
    SelectRatesAfterNew(session);
    a.CurrentRates.RatesDate = grant.TransDate;
    session.view().EnableAccountCommands();
    return {QAOutcome::Ended, {}};
}

}  // namespace

// Returns a reference to static text, so the result stays valid after the call.
const std::string& DialoguePromptText(int number) {
    static const std::string none;
    // Must come before the subtraction is cast: number 4 would give -1, which becomes a huge index
    // as size_t.
    if (number < kFirstPrompt || number > kPricePrompt) return none;
    return Prompts()[static_cast<std::size_t>(number - kFirstPrompt)];
}

std::string QAExplanation(int number, std::string_view newLine) {
    // Used by prompts 11 and 12 alone, whose two breaks in a row set the note apart with a blank
    // line.
    const std::string nl(newLine);
    switch (number) {
        case 5:
            return "This entry is simply a text entry which serves to identify the grant in various "
                   "transactions. Enter up to 30 characters.";
        case 6:
            return "This is the date on which your grant of stock options became effective. (The proposed "
                   "date is today's date.)";
        case 7:
            return "This is final date on which you can exercise options from this grant. After this date, "
                   "the grant of options is terminated. (The proposed date is 10 years after the grant date.)";
        case 8: return "This is the number of shares for which you have been granted options to buy.";
        case 9: return "This is the price that you pay for each share when you exercise options from this grant.";
        case 10:
            return "This is the initial period, in months, that you must wait before you can first exercise "
                   "options.";
        case 11:
            return "This is the percentage of the total options vested at the end of the initial waiting period." +
                   nl + nl + "(Note that .25 is twenty-five one-hundredths of a percent; 25 is twenty-five percent.)";
        case 12:
            return "This is the additional percentage of the grant vested in each subsequent vesting period." + nl +
                   nl +
                   "(Note that .125 is one hundred twenty-five one-thousandths of a percent; 12.5 is twelve and a "
                   "half percent.)";
        case 13:
            return "This is the period, in months, that must pass before another portion of your grant is vested.";
        case 15: return "This is the price in the market at the selected or current date.";
    }
    return "";
}

// ---- The entry box ------------------------------------------------------------------

QAKeyFilter QAKeyFilterFor(int statement, int promptNo) {
    // Statement and prompt form one number: statement 2 with prompt 6 is 206, statement 47 with
    // prompt 15 is 4715. Pairs stay distinct while prompt numbers are below 100. A new prompt
    // needs a case here, or its box gets the filter None and takes no keys.
    switch (statement * 100 + promptNo) {
        case 205: return QAKeyFilter::Description;
        case 206:
        case 207: return QAKeyFilter::Date;
        case 208:
        case 210:
        case 213: return QAKeyFilter::WholeNumber;
        case 209:
        case 211:
        case 212:
        case 4715: return QAKeyFilter::Decimal;
    }
    return QAKeyFilter::None;
}

QAKeyAction DescriptionKeys(char32_t key, int length, bool caretAtEnd) {
    if (key == kEnter) return QAKeyAction::PressContinue;
    // Full stops are taken before the length counts, so they may run past 30.
    if (key == '.') return QAKeyAction::Take;
    switch (TextBoxKey(key, length, caretAtEnd)) {
        case TextKeyAction::Take: return QAKeyAction::Take;
        case TextKeyAction::TakeDroppingLast: return QAKeyAction::TakeDroppingLast;
        case TextKeyAction::Discard: break;
    }
    return QAKeyAction::Discard;
}

// No minus sign is let through, so a negative number cannot be typed.
QAKeyAction WholeNumberKeys(char32_t key) {
    if (key == kEnter) return QAKeyAction::PressContinue;
    return (key >= '0' && key <= '9') || key == kBackspace ? QAKeyAction::Take : QAKeyAction::Discard;
}

QAKeyAction DecimalKeys(char32_t key) {
    if (key == kEnter) return QAKeyAction::PressContinue;
    return NumberBoxKey(key) ? QAKeyAction::Take : QAKeyAction::Discard;
}

// length and caretAtEnd matter only to the description, caretAtStart only to a date. Under None
// every key is discarded, Enter included.
QAKeyAction QAEntryKey(QAKeyFilter filter, char32_t key, int length, bool caretAtEnd, bool caretAtStart) {
    switch (filter) {
        case QAKeyFilter::Description: return DescriptionKeys(key, length, caretAtEnd);
        case QAKeyFilter::WholeNumber: return WholeNumberKeys(key);
        case QAKeyFilter::Decimal: return DecimalKeys(key);
        case QAKeyFilter::Date:
            switch (DateKeyFilter(static_cast<int>(key), caretAtStart)) {
                case DateKeyAction::Pass: return QAKeyAction::Take;
                case DateKeyAction::Validate: return QAKeyAction::ValidateDate;
                case DateKeyAction::Swallow: break;
            }
            return QAKeyAction::Discard;
        case QAKeyFilter::None: break;
    }
    return QAKeyAction::Discard;
}

bool QAEntryAccepts(QAKeyFilter filter, std::string_view text, std::string_view before) {
    switch (filter) {
        case QAKeyFilter::Description: {
            if (TextBoxAccepts(text)) return true;
            // Full stops may have taken the text past 30: an edit that does not
            // lengthen it (a deletion, a shorter paste) stays possible.
            const auto stored = Utf8ToCp1252(text);
            const auto old = Utf8ToCp1252(before);
            if (!stored || !old || stored->size() > old->size()) return false;
            // Length 0 makes TextBoxKey judge the character alone, not how full the box is.
            // Backspace is excluded by hand because it is a key to act on, not a character to
            // store. For example, with 32 characters in the box, a valid text of 31 passes and one
            // of 33 has already been refused by size.
            for (unsigned char c : *stored)
                if (c == kBackspace || TextBoxKey(Cp1252CodePoint(c), 0, true) != TextKeyAction::Take) return false;
            return true;
        }
        case QAKeyFilter::WholeNumber:
            // Empty text passes, so the box can be cleared. Bytes of characters outside ASCII fall
            // outside the digits and are refused.
            for (char c : text)
                if (c < '0' || c > '9') return false;
            return true;
        case QAKeyFilter::Decimal: return NumberBoxAccepts(text);
        case QAKeyFilter::Date:
            // Only the first character is judged as typed at the start of the box. Anything but
            // Pass refuses the whole text, so a character that would trigger validation when typed
            // cannot be pasted in.
            for (std::size_t i = 0; i < text.size(); ++i)
                if (text[i] == kBackspace ||
                    DateKeyFilter(static_cast<unsigned char>(text[i]), i == 0) != DateKeyAction::Pass)
                    return false;
            return true;
        case QAKeyFilter::None: break;
    }
    // Without a filter the text may only stay as it is.
    return text == before;
}

// ---- The dialogues --------------------------------------------------------------------

void ShowPrompt(QADialogue& d, int prompt, int widthTwips, std::string proposed, std::string_view newLine) {
    d.PromptNo = prompt;
    d.PromptShown = true;
    d.PromptLabel = DialoguePromptText(prompt);
    d.BoxWidth = widthTwips;
    d.Proposed = std::move(proposed);
    d.TextShown = true;
    // A summary's height would cover the prompt.
    d.TextHeight = kExplanationHeight;
    d.TextBackground = kWhite;
    d.Printed = Paragraphs(QAExplanation(prompt, newLine), newLine);
}

void RequireValue(Session& session, int prompt) {
    ShowMessage(session.prompt(), 2, Style::Exclamation, DialoguePromptText(prompt));
}

// Reads PromptNo as ShowPrompt left it. The next ShowPrompt puts the white background back.
void ExplainAgain(QADialogue& d, std::string_view newLine) {
    d.TextBackground = kCyan;
    d.Printed = Paragraphs(QAExplanation(d.PromptNo, newLine), newLine);
}

std::string ProposedFinalDate(DateSerial grantDate) {
    const YMD g = YMDFromDateSerial(grantDate);
    // 9989 is the last grant year that gets a proposal, ending in 9999; from 9990 on the box
    // starts empty.
    if (g.year + 10 > 9999) return "";
    return FormatDate(DateSerialFromYMD(g.year + 10, g.month, g.day));
}

std::vector<std::string> NewAccountSummary(const Transaction& grant, std::string_view newLine) {
    // The order must follow prompts 5 to 13, because the loop below pairs value i with prompt 5 +
    // i.
    const std::string values[] = {
        Cp1252ToUtf8(grant.Description.Raw()),
        FormatDate(grant.GrantDate),
        FormatDate(grant.FinalExerciseDate),
        Signed(std::to_string(grant.Quantity)),
        Signed(PlainNumber(grant.OptionPrice)),
        Signed(PlainNumber(grant.InitialWait)),
        Signed(RateText(grant.InitialPercent)),
        Signed(RateText(grant.VestingRate)),
        Signed(PlainNumber(grant.VestingPeriod)),
    };
    std::vector<std::string> lines = Paragraphs(SummaryHeading(newLine), newLine);
    // The heading's last line break leaves a blank line before the values.
    lines.emplace_back();
    // A quantity of 500 becomes "Number of options:  500", with one blank from the prompt and one
    // from Signed. With three heading lines and the blank line, the summary has 13 paragraphs.
    for (int i = 0; i < 9; ++i) lines.push_back(DialoguePromptText(kFirstPrompt + i) + values[i]);
    return lines;
}

QAStepResult NewAccountDialogue(Session& session, FileCommands& files, QADialogue& d, std::string_view boxText,
                                const NewAccountDialogueWindows& windows) {
    // Set on every call, before any work, because CancelPressed needs it to tell whether a new
    // account is under way.
    d.Statement = kNewAccountStatement;
    return Guarded(session, [&]() -> QAStepResult {
        if (d.Step == 0) return BeginNewAccount(session, files, d);
        if (d.Step < kCreateStep) return TakeAnswer(session, d, boxText);
        if (d.Step == kCreateStep) return CreateAccount(session, d, windows);
        // Step 11, after the grant was added: a further press does no work. Beginning another
        // account takes a Step of 0.
        return {QAOutcome::Ended, {}};
    });
}

MainFigures CurrentReturnFigures(Account& account, const Selection& selection) {
    MainFigures figures;
    const int count = account.GrantCount();
    const bool all = selection.Grant == -1;
    const int first = all ? 1 : account.CurrentGrant;
    const int last = all ? count : account.CurrentGrant;
    if (count < 1 || (!all && !calc::GrantRecord(account, first))) return figures;
    ShowReturnsOf(account, selection, first, last, figures);
    return figures;
}

QAStepResult CurrentReturnDialogue(Session& session, QADialogue& d, std::string_view boxText) {
    d.Statement = kCurrentReturnStatement;
    if (d.Step == 0) {
        ShowPrompt(d, kPricePrompt, kBoxWidth, "", session.startup.NewLine);
        d.Step = 1;
        return {QAOutcome::NewPrompt, {}};
    }
    if (d.Step == 1) {
        if (boxText.empty()) {
            RequireValue(session, kPricePrompt);
            return {QAOutcome::SelectText, {}};
        }
        Selection& selected = session.selection;
        const Currency before = selected.Price;
        const QAStepResult result = Guarded(session, [&]() -> QAStepResult {
            selected.Price = Currency::FromDouble(LeadingNumber(boxText));
            d.Figures = CurrentReturnFigures(session.account, selected);
            return {QAOutcome::Shown, {}};
        });
        if (result.outcome != QAOutcome::Shown) {
            selected.Price = before;
            return result;
        }
        d.FrameShown = true;
        d.Step = 2;
        return result;
    }
    d.FrameShown = false;
    return {QAOutcome::Ended, {}};
}

void CancelNewAccount(FileCommands& files, QADialogue& d) {
    files.EnterNoAccountState();
    // Sends the next Continue to BeginNewAccount, which shows prompt 5 again.
    d.Step = 0;
    // The summary has gone: a second Cancel leaves the dialogue.
    d.PromptNo = 0;
    d.TextBackground = kWhite;
    d.Printed.clear();
    d.TextHeight = kExplanationHeight;
    d.QANewGrant = Transaction{};
}

bool CancelPressed(FileCommands& files, QADialogue& d) {
    // The same pairing as in QAKeyFilterFor: only 214, the new account on its summary, keeps the
    // window in its step state.
    if (d.Statement * 100 + d.PromptNo == kNewAccountStatement * 100 + kSummaryPrompt) {
        CancelNewAccount(files, d);
        return false;
    }
    // The account step 0 began is no account yet: nothing of it may stay
    // behind to be saved over the file that was given up.
    if (d.Statement == kNewAccountStatement && d.Step >= 1 && d.Step <= kCreateStep) files.EnterNoAccountState();
    d.FrameShown = false;
    return true;
}

}  // namespace vestora
