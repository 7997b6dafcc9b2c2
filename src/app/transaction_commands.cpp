/*
 * Runs the menu commands that add, modify, delete, view and browse transactions. The one-line
 * commands pass a kind and a mode to Add, ModifyOrDelete or ViewInForce, and these reach the
 * dialogs through ShowKind. Windows are opened inside widgets::Guarded, and commands that can
 * change the account hold a ChangeScope named after the change while they work. A split change
 * goes further: SplitChange keeps a copy of the account from before and hands it to the re-check
 * once the window has closed with a change.
 */
#include "app/transaction_commands.h"

#include "widgets/guarded.h"
#include "calc/returns.h"
#include "model/account.h"
#include "model/messages.h"
#include "session.h"
#include "windows/brkr_info.h"
#include "windows/date_find.h"
#include "windows/opt_conditions.h"
#include "windows/opt_exercise.h"
#include "windows/rec_price.h"
#include "windows/stock_split.h"
#include "windows/tax_info.h"

#include <QDialog>

#include <exception>

namespace vestora::app {

TransactionCommands::TransactionCommands(Session& session, QWidget* window)
    : session_(session), window_(window), dateFind_(windows::ShowDateFind) {}

// TransKind::Exercise is left out because ShowKind has no case for it; BrowseFrom adds it and
// opens its window directly. A kind added to ShowKind must be added here too, or the browse passes
// it over.
bool TransactionCommands::HasWindow(int kind) {
    switch (kind) {
        case TransKind::Tax:
        case TransKind::Broker:
        case TransKind::Split:
        case TransKind::Price:
        case TransKind::Grant: return true;
        default: return false;
    }
}

bool TransactionCommands::ShowKind(int kind, int mode, std::optional<FoundTransaction> at) {
    // Starting from Rejected makes a kind without a case return false, as if its window had been
    // cancelled.
    int result = QDialog::Rejected;
    switch (kind) {
        case TransKind::Tax: result = windows::ShowTaxInfo(session_, window_, mode, at); break;
        case TransKind::Broker: result = windows::ShowBrkrInfo(session_, window_, mode, at); break;
        case TransKind::Split: result = windows::ShowStockSplit(session_, window_, mode, at); break;
        case TransKind::Price: result = windows::ShowRecPrice(session_, window_, mode, at); break;
        case TransKind::Grant: result = windows::ShowOptConditions(session_, window_, mode, at); break;
        default: break;
    }
    return result == QDialog::Accepted;
}

bool TransactionCommands::Add(int kind) {
    // Set only when ShowKind returns, so a window left by an exception counts as not done.
    bool done = false;
    widgets::Guarded(session_, [&] {
        const ChangeScope step(session_, ChangeName(kind, ModeNew));
        // Cleared before the window opens, since SplitChange reads it afterwards and must not see
        // a cancel left by an earlier window.
        session_.forms.FormCancelled = false;
        done = ShowKind(kind, ModeNew);
    });
    return done;
}

bool TransactionCommands::ModifyOrDelete(int kind, int mode) {
    bool done = false;
    widgets::Guarded(session_, [&] {
        const ChangeScope step(session_, ChangeName(kind, mode));
        session_.forms.FormCancelled = false;
        // The date is asked first and the search for a record of this kind follows it. Leaving at
        // either step ends only the lambda, so done stays false and the caller sees no change.
        if (!dateFind_(session_, window_)) return;
        const FoundTransaction found = FindTransOfKind(session_, kind);
        if (!found.found()) return;
        done = ShowKind(kind, mode, found);
    });
    return done;
}

void TransactionCommands::GrantNew() { Add(TransKind::Grant); }
// The window alone; the main window's command adds the re-check of later
// exercises (ExerciseCommands::GrantModify).
void TransactionCommands::GrantModify() { ModifyOrDelete(TransKind::Grant, ModeModify); }
void TransactionCommands::GrantDelete() { ModifyOrDelete(TransKind::Grant, ModeDelete); }
void TransactionCommands::RecordPriceAdd() { Add(TransKind::Price); }
void TransactionCommands::RecordPriceModify() { ModifyOrDelete(TransKind::Price, ModeModify); }
void TransactionCommands::RecordPriceDelete() { ModifyOrDelete(TransKind::Price, ModeDelete); }
void TransactionCommands::TaxAdd() { Add(TransKind::Tax); }
void TransactionCommands::TaxModify() { ModifyOrDelete(TransKind::Tax, ModeModify); }
void TransactionCommands::TaxDelete() { ModifyOrDelete(TransKind::Tax, ModeDelete); }
void TransactionCommands::BrokerAdd() { Add(TransKind::Broker); }
void TransactionCommands::BrokerModify() { ModifyOrDelete(TransKind::Broker, ModeModify); }
void TransactionCommands::BrokerDelete() { ModifyOrDelete(TransKind::Broker, ModeDelete); }

void TransactionCommands::SplitChange(int mode) {
    // The split and the re-check's adjustments after it are one step.
    const ChangeScope step(session_, ChangeName(TransKind::Split, mode));
    // The exercises are restated from the splits as they were before.
    const Account before = session_.account;
    // Only a window closed by its Add, Accept or Delete changed a split.
    const bool done = mode == ModeNew ? Add(TransKind::Split) : ModifyOrDelete(TransKind::Split, mode);
    // Both must hold: the window returned Accepted and the form was not marked cancelled.
    // Otherwise the re-check would restate exercises for a split that never changed.
    if (!done || session_.forms.FormCancelled) return;
    if (mode == ModeNew) session_.forms.ChangeKind = 2;
    // An empty recheck_ would throw when called, hence the test. The pointer to before is good
    // only during this call, so the step must not keep it.
    if (recheck_) widgets::Guarded(session_, [&] { recheck_(session_, window_, mode, &before); });
}

void TransactionCommands::SplitAdd() { SplitChange(ModeNew); }
void TransactionCommands::SplitModify() { SplitChange(ModeModify); }
void TransactionCommands::SplitDelete() { SplitChange(ModeDelete); }

void TransactionCommands::ViewGrantStatus() {
    widgets::Guarded(session_, [&] {
        session_.forms.FormCancelled = false;
        windows::ShowOptConditions(session_, window_, ModeSelect);
    });
}

void TransactionCommands::ViewInForce(int kind) {
    widgets::Guarded(session_, [&] {
        // ShowKind gets no record here, so the window opens on the current transaction; it is
        // skipped when OpenInForceView returns false.
        if (OpenInForceView(session_, kind)) ShowKind(kind, ModeSelect);
    });
}

void TransactionCommands::ViewTaxInfo() { ViewInForce(TransKind::Tax); }
void TransactionCommands::ViewBrokerInfo() { ViewInForce(TransKind::Broker); }

void TransactionCommands::BrowseTransactions() { BrowseFrom(0); }

void TransactionCommands::BrowseFrom(std::int32_t record) {
    widgets::Guarded(session_, [&] {
        // One scope spans the whole browse, so changes made in several windows fall under a single
        // name.
        const ChangeScope step(session_, "Changes While Browsing");
        // The qualifier is needed: inside the class the plain name means the member function,
        // which takes no arguments.
        vestora::BrowseTransactions(
            session_, [](int kind) { return HasWindow(kind) || kind == TransKind::Exercise; },
            [&](int kind, int mode) {
                if (kind == TransKind::Exercise) windows::ShowOptExercise(session_, window_, mode);
                else ShowKind(kind, mode);
            },
            record);
    });
}

}  // namespace vestora::app
