// The Exercise Option commands (Add, Modify, Delete), the What-If button and
// the re-check of later exercises that follows a change: each later exercise
// opens in the exercise window's adjust mode with CurrentState beside it,
// and the walk waits until the person has closed the exercise window.
#pragma once

#include <functional>

class QWidget;

namespace vestora {
class Session;
}

namespace vestora {
struct Account;
}

namespace vestora::windows {
class CurrentState;
class OptExercise;
}  // namespace vestora::windows

namespace vestora::app {

// Runs the re-check of later exercises from CurrentTrans after a change made
// in mode (the mode of the window that made it; ModeDelete after a
// Delete). Callers set ChangeKind first; after a split was added, changed or
// deleted, splitsBefore is the account as it stood before, from which Automod
// restates each exercise (RecheckLaterTransactions). While an exercise waits
// for the person, the main window takes no command: the exercise window is
// application-modal, CurrentState its own child beside it. Nothing leaves it
// as an exception.
void RecheckLater(Session& session, QWidget* parent, int mode, const Account* splitsBefore = nullptr);

// In place of waiting for the person, a test acts on the two windows of each
// stop (both shown); the walk waits only while the exercise window is still
// open afterwards. nullptr puts the person back.
using AdjustScript = std::function<void(windows::OptExercise&, windows::CurrentState&)>;
void SetAdjustScript(AdjustScript script);

class ExerciseCommands {
public:
    ExerciseCommands(Session& session, QWidget* window);

    // Transaction > Exercise Option.
    void ExerAdd();
    void ExerModify();
    void ExerDelete();
    // The What-If Analysis button.
    void WhatIf();
    // Transaction > Option Grant > Modify, followed by the re-check.
    void GrantModify();

    // The DateFind dialog that Modify and Delete ask first (true: go on); by
    // default windows::ShowDateFind.
    using DateFindStep = std::function<bool(Session&, QWidget*)>;
    void SetDateFind(DateFindStep step) { dateFind_ = std::move(step); }

private:
    void ModifyOrDelete(int kind, int mode);
    // The re-check after a window closed without Cancel.
    void AfterWindow(int mode);

    Session& session_;
    QWidget* window_;
    DateFindStep dateFind_;
};

}  // namespace vestora::app
