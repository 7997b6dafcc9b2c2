#include "app/transaction_commands.h"

#include "forms/transaction_window.h"
#include "model/account.h"
#include "model/messages.h"
#include "session.h"
#include "windows/date_find.h"
#include "windows/opt_conditions.h"
#include "windows/opt_exercise.h"
#include "windows/rec_price.h"

#include <exception>
#include <optional>

namespace vestora::app {

TransactionCommands::TransactionCommands(Session& session, QWidget* window)
    : session_(session), window_(window), dateFind_(windows::ShowDateFind) {}

bool TransactionCommands::HasWindow(int kind) { return kind == TransKind::Grant || kind == TransKind::Price; }

template <typename Step>
void TransactionCommands::Guarded(Step step) {
    try {
        step();
    } catch (const CalcError& error) {
        FormErrorMessage(session_, error);
    } catch (const std::exception& error) {
        FormErrorMessage(session_, error);
    }
}

void TransactionCommands::ShowKind(int kind) {
    if (kind == TransKind::Grant) windows::ShowOptConditions(session_, window_);
    if (kind == TransKind::Price) windows::ShowRecPrice(session_, window_);
}

void TransactionCommands::Add(int kind) {
    Guarded([&] {
        session_.forms.FormMode = ModeNew;
        session_.forms.FormCancelled = false;
        ShowKind(kind);
    });
}

void TransactionCommands::ModifyOrDelete(int kind, int mode) {
    Guarded([&] {
        session_.forms.FormCancelled = false;
        if (!dateFind_(session_, window_)) return;
        const FoundTransaction found = FindTransOfKind(session_, kind);
        if (!found.found()) return;
        session_.forms.FormMode = mode;
        if (kind == TransKind::Grant) windows::ShowOptConditions(session_, window_, found);
        if (kind == TransKind::Price) windows::ShowRecPrice(session_, window_, found);
    });
}

void TransactionCommands::GrantNew() { Add(TransKind::Grant); }
// The window alone; the main window's command adds the re-check of later
// exercises (ExerciseCommands::GrantModify).
void TransactionCommands::GrantModify() { ModifyOrDelete(TransKind::Grant, ModeModify); }
void TransactionCommands::GrantDelete() { ModifyOrDelete(TransKind::Grant, ModeDelete); }
void TransactionCommands::RecordPriceAdd() { Add(TransKind::Price); }
void TransactionCommands::RecordPriceModify() { ModifyOrDelete(TransKind::Price, ModeModify); }
void TransactionCommands::RecordPriceDelete() { ModifyOrDelete(TransKind::Price, ModeDelete); }

void TransactionCommands::ViewGrantStatus() {
    Guarded([&] {
        session_.forms.FormMode = ModeSelect;
        session_.forms.FormCancelled = false;
        windows::ShowOptConditions(session_, window_);
    });
}

void TransactionCommands::BrowseTransactions() { BrowseFrom(0); }

void TransactionCommands::BrowseFrom(std::int32_t record) {
    Guarded([&] {
        vestora::BrowseTransactions(
            session_, [](int kind) { return HasWindow(kind) || kind == TransKind::Exercise; },
            [&](int kind) {
                if (kind == TransKind::Exercise) windows::ShowOptExercise(session_, window_);
                else ShowKind(kind);
            },
            record);
    });
}

}  // namespace vestora::app
