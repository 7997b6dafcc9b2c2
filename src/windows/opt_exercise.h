// OptExercise, the exercise and what-if window, in every mode over the
// core's entry rules and plan figures (forms/exercise_entries.h).
#pragma once

#include "forms/exercise_entries.h"
#include "windows/transaction_form.h"

#include <optional>

class QLabel;
class QLineEdit;
class QListWidgetItem;

namespace Ui {
class OptExercise;
}

namespace vestora::windows {

class OptExercise : public TransactionForm {
    Q_OBJECT
public:
    explicit OptExercise(Session& session, QWidget* parent = nullptr);
    ~OptExercise() override;

    // Opens for a what-if analysis in ModeNew: nothing can be recorded.
    void SetWhatIf(bool on) { whatIfOnOpen_ = on; }
    void Open() override;

    const ExerciseWindowState& state() const { return state_; }

    // Prints the window's image without the controls that only serve the
    // screen, through the print dialog (widgets::RunModal), and shows them again.
    void Print();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* BoxOf(ExerciseBox box) const;
    ExerciseBox BoxKind(const QObject* box) const;
    void Fill(const ExerciseWindowState& state);
    void ShowFigures();
    void ShowWhatIf(bool on);
    // What a box's acceptance did: the texts the core changed, the figures and
    // the focus. false when it was a refusal with its message shown.
    bool Apply(const EntryOutcome& outcome);
    bool AcceptBox(ExerciseBox box, bool byEnter);
    void ChooseGrant(QListWidgetItem* item);
    void Recalculate();

    std::unique_ptr<Ui::OptExercise> ui_;
    ExerciseWindowState state_;
    bool whatIfOnOpen_ = false;
    QLabel* labels_[5] = {};
};

// Shows the exercise window in mode on at (or the current
// exercise) through ShowTransactionForm.
int ShowOptExercise(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at = std::nullopt);
// The what-if button: the window in ModeNew with the what-if box checked.
int ShowExerciseWhatIf(Session& session, QWidget* parent);

}  // namespace vestora::windows
