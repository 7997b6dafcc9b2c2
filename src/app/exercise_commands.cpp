/*
 * Runs the commands that change exercises and grants, then walks the later exercises. A command
 * opens a ChangeScope, clears session.forms.FormCancelled, shows its window and calls AfterWindow,
 * which reads that flag to decide whether the walk starts. RecheckLater passes AdjustStop to the
 * core as a callback, and the walk ends before the command returns, so its changes fall inside the
 * same ChangeScope.
 */
#include "app/exercise_commands.h"

#include "widgets/center_form.h"
#include "widgets/guarded.h"
#include "widgets/wait_cursor.h"
#include "forms/recheck.h"
#include "forms/transaction_window.h"
#include "help/help.h"
#include "model/account.h"
#include "model/messages.h"
#include "session.h"
#include "windows/current_state.h"
#include "windows/date_find.h"
#include "windows/opt_conditions.h"
#include "windows/opt_exercise.h"

#include <QEventLoop>
#include <QGuiApplication>

#include <exception>
#include <optional>

namespace vestora::app {

namespace {

AdjustScript& Script() {
    static AdjustScript script;
    return script;
}

// One stop of the walk: the exercise in the adjust window with CurrentState
// beside it, until the exercise window is closed. Closing CurrentState alone
// does not end the wait.
void AdjustStop(Session& session, QWidget* parent, const RecheckStop& stop, int mode) {
    windows::OptExercise window(session, parent);
    window.setWindowModality(Qt::ApplicationModal);
    window.OpenIn(mode);
    widgets::CenterForm(window);
    help::InstallF1(&window);
    // Declared after window, its parent, so it is destroyed first and leaves the parent's child
    // list; in the other order the parent would delete this stack object.
    windows::CurrentState state(CurrentStateFor(stop), &window);

    // The person decides with the normal pointer; the hourglass returns after.
    QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
    QEventLoop wait;
    QObject::connect(&window, &QDialog::finished, &wait, &QEventLoop::quit);
    window.show();
    state.PlaceBeside(window);
    state.show();
    window.activateWindow();
    if (Script()) Script()(window, state);
    // A script may already have closed the window; finished has then fired before the loop runs,
    // and exec would wait for a quit that never comes.
    if (window.isVisible()) wait.exec();
    state.close();
    session.forms.FormEditable = true;
    // Replaces the top override cursor instead of pushing one, so the cursor stack is as deep as
    // on entry.
    QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
}

}  // namespace

void SetAdjustScript(AdjustScript script) { Script() = std::move(script); }

void RecheckLater(Session& session, QWidget* parent, int mode, const Account* splitsBefore) {
    widgets::Guarded(session, [&] {
        widgets::WaitCursor busy;
        RecheckLaterTransactions(
            session, mode,
            [&](const RecheckStop& stop, int stopMode) { AdjustStop(session, parent, stop, stopMode); },
            splitsBefore);
    });
}

ExerciseCommands::ExerciseCommands(Session& session, QWidget* window)
    : session_(session), window_(window), dateFind_(windows::ShowDateFind) {}

// FormCancelled must be cleared before the window opens, or a true left by an earlier one would
// skip the re-check here.
void ExerciseCommands::AfterWindow(int mode) {
    if (session_.forms.FormCancelled) return;
    session_.forms.ChangeKind = 3;
    RecheckLater(session_, window_, mode);
}

void ExerciseCommands::ExerAdd() {
    widgets::Guarded(session_, [&] {
        // The exercise and the re-check's adjustments after it are one step.
        const ChangeScope step(session_, ChangeName(TransKind::Exercise, ModeNew));
        session_.forms.FormCancelled = false;
        windows::ShowOptExercise(session_, window_, ModeNew);
        AfterWindow(ModeNew);
    });
}

void ExerciseCommands::WhatIf() {
    widgets::Guarded(session_, [&] {
        const ChangeScope step(session_, "What-If Analysis");
        session_.forms.FormCancelled = false;
        windows::ShowExerciseWhatIf(session_, window_);
        AfterWindow(ModeNew);
    });
}

void ExerciseCommands::ModifyOrDelete(int kind, int mode) {
    widgets::Guarded(session_, [&] {
        const ChangeScope step(session_, ChangeName(kind, mode));
        session_.forms.FormCancelled = false;
        if (!dateFind_(session_, window_)) return;
        // The search gets only the session and the kind, so the date step, including one set by
        // SetDateFind, must leave its choice in the session.
        const FoundTransaction found = FindTransOfKind(session_, kind);
        if (!found.found()) return;
        if (kind == TransKind::Grant) {
            windows::ShowOptConditions(session_, window_, mode, found);
        } else {
            windows::ShowOptExercise(session_, window_, mode, found);
        }
        // The mode is passed on unchanged: ExerDelete reaches the re-check with ModeDelete,
        // GrantModify with ModeModify.
        AfterWindow(mode);
    });
}

void ExerciseCommands::ExerModify() { ModifyOrDelete(TransKind::Exercise, ModeModify); }
void ExerciseCommands::ExerDelete() { ModifyOrDelete(TransKind::Exercise, ModeDelete); }
void ExerciseCommands::GrantModify() { ModifyOrDelete(TransKind::Grant, ModeModify); }

}  // namespace vestora::app
