// The machinery every transaction window shares: the numbered button set
// arranged per mode, Escape and the close box, labels in place of boxes, the
// read-only rule, the key rules of the boxes and their Enter chain, the
// "leaving a box" checks, and showing a window on a transaction.
#pragma once

#include "forms/transaction_window.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vestora {
class Session;
}

namespace vestora::windows {

// The name of the dynamic property that carries a control's help topic.
inline constexpr const char* kHelpTopicProperty = "helpTopic";
// What pressing a Help button does; the help system installs its opener. By
// default nothing happens.
using HelpOpener = std::function<void(int topic, QWidget* from)>;
void SetHelpOpener(HelpOpener opener);
void OpenHelpTopic(int topic, QWidget* from);

// Where a typed key lands in a box: the length of its text without the
// selection (which the key replaces), and whether nothing follows and
// nothing precedes the key.
struct KeyPlace {
    int length = 0;
    bool atEnd = true;
    bool atStart = true;
};
KeyPlace KeyPlaceIn(const QLineEdit* box);
// A full box makes room: its last character goes, the caret stays.
void DropLastCharacter(QLineEdit* box);

// The 30-character text rule and the number rule on a box, for typing,
// pasting and dropping alike; a number box is right-aligned.
void SetTextBoxRule(QLineEdit* box);
void SetNumberBoxRule(QLineEdit* box);

// What one kind of transaction window does at its buttons; TransactionForm
// walks the buttons with it, the same for every kind. Add, Accept and Delete
// return true when they stored (the window then closes); a check's refusal
// has selected its box, a refusal of the disk has been reported.
struct TransactionRules {
    int kind = TransKind::Any;  // what Next and Prev step through outside ModeView
    std::function<bool()> add{}, accept{}, remove{};
    std::function<void()> showCurrent{};        // the record Next or Prev stepped to
    std::function<void(int index)> ownButton{};  // a button only this window has
};

// The rules of a kind whose core gives add(session, texts, check) (the new
// record, 0 when not stored), accept(session, at, texts, check) and
// remove(session, at), at(session) being the record the window shows: texts()
// gathers the boxes, refuse(check) selects the box a check refused, show()
// shows the record stepped to.
template <class Check, class Texts, class Add, class Accept, class Remove, class At, class Refuse>
TransactionRules KindRules(Session& session, int kind, Texts texts, Add add, Accept accept, Remove remove, At at,
                           Refuse refuse, std::function<void()> show) {
    const auto checked = [refuse](auto store) {
        return [store, refuse] {
            Check check;
            if (store(check)) return true;
            if (!check.ok) refuse(check);
            return false;
        };
    };
    return {.kind = kind,
            .add = checked([&session, texts, add](Check& check) { return add(session, texts(), check) != 0; }),
            .accept = checked([&session, texts, accept, at](Check& check) {
                return accept(session, at(session), texts(), check);
            }),
            .remove = [&session, remove, at] { return remove(session, at(session)); },
            .showCurrent = std::move(show)};
}

// The record a window shows: the current transaction.
std::int16_t CurrentSlot(const Session& session);

class TransactionForm : public QDialog {
    Q_OBJECT
public:
    TransactionForm(Session& session, QWidget* parent);
    ~TransactionForm() override;

    Session& session() { return session_; }

    QButtonGroup* buttons() const { return group_; }
    QPushButton* button(int index) const;

    // Escape and the close box do what Cancel does; where the mode shows no
    // Cancel (View, Select) they do what Exit does, so that a browse can
    // always be left.
    void reject() override;

    // The mode the window was opened in.
    int mode() const { return mode_; }
    // Fills the window for mode and the current transaction; run by
    // ShowTransactionForm each time the window opens.
    void OpenIn(int mode);

protected:
    // Fills the window for mode() and the current transaction.
    virtual void Open() = 0;

    // Builds the button set in column (a widget of the window's design),
    // hidden until ArrangeForMode. helpTopic is the window's own topic, opened
    // by its Help button.
    void InstallButtons(QWidget* column, const std::string& addCaption, int helpTopic);
    // Shows, captions and places the buttons for mode(), makes the default
    // button the only one that Enter presses, and chains the tab order: first,
    // then the shown buttons in their order.
    void ArrangeForMode(const std::vector<QWidget*>& tabOrderBeforeButtons);
    // The arrangement ArrangeForMode applies: the shared one, unless the
    // window has a button of its own to place (the tax window's Est. Taxes).
    virtual ButtonArrangement Arrangement(int mode) const;

    enum class BoxKind { Text, Number, Date };
    // Watches a box: the read-only rule, its key rule and validator, and what
    // Enter does. A date box gets the date key filter: Enter with a valid date
    // passes it to onDate and moves to next. Text and number boxes run
    // onEnter (when given; true moves on) and then move to next, or to the
    // default button when next is null.
    void WatchBox(QLineEdit* box, BoxKind kind, QWidget* next, std::function<bool()> onEnter = {},
                  std::function<void(DateSerial)> onDate = {});
    // A check run when the focus leaves box, except towards Cancel (and Help
    // when exceptHelp), while the window is read-only, or while a check runs.
    // check returns false when it refused (its message shown); a click on a
    // button that took the focus from the box is then dropped, so the person
    // is not told the same twice.
    void SetLeaveCheck(QLineEdit* box, std::function<bool()> check, bool exceptHelp);

    // The hidden label named after box with "Lab" that can take its place.
    QLabel* MakeBoxLabel(QLineEdit* box);
    // The box gives way to the label, which shows text literally in the box's
    // place and keeps its accessible name; in other modes the box shows.
    void ShowAsLabel(QLineEdit* box, QLabel* label, const QString& text);
    // Box, or its label when it stands in the box's place.
    void SetBoxText(QLineEdit* box, QLabel* label, const QString& text);

    // Sets FormEditable and makes the watched boxes read-only to match.
    void SetEditable(bool editable);

    // Lays the shown buttons out with their tops pixels apart.
    void SetButtonStep(int pixels);
    // The height of one button row and the space between two, in pixels.
    int ButtonRowHeight() const;
    int ButtonSpacing() const;
    int TwipsToPixels(int twips) const;
    // Makes box wide enough for sample in its font, whatever its design says.
    static void FitBoxTo(QLineEdit* box, const QString& sample);

    void FocusDefaultButton();
    // Closes the window after a button finished its work.
    void Finish();

    // The window's rules for its buttons: Add, Delete, Accept, a button of
    // its own, and Next and Prev outside ModeView. Cancel, Help, Exit and
    // browsing's Next and Prev are the same for every window.
    void SetRules(TransactionRules rules);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Watched;
    Watched* WatchOf(QObject* box);
    bool BoxKey(Watched& w, QKeyEvent* key);
    void Pressed(int index);
    void Step(bool forward);

    Session& session_;
    QButtonGroup* group_ = nullptr;
    QGridLayout* column_ = nullptr;
    std::vector<Watched> watched_;
    TransactionRules rules_;
    int mode_ = ModeNew;
    int helpTopic_ = 0;
    bool checking_ = false;
    bool leaveRefused_ = false;
};

// Shows window modally in mode on a transaction (a slot and its work-file
// record; a recorded price has slot 0 and keeps CurrentTrans), through
// widgets::RunModal; FormEditable is set back afterwards and the main window's
// figures are refreshed. Without at, the window opens on the current
// transaction.
int ShowTransactionForm(Session& session, TransactionForm& window, int mode,
                        std::optional<FoundTransaction> at = std::nullopt);

}  // namespace vestora::windows
