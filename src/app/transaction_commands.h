// The Transaction and View menu commands that open the transaction windows:
// Add, Modify and Delete per kind, View Grant Status and View Grant Info,
// View Tax Info and View Broker Info, Browse Transactions and Record Price. Each step's decision is the core's
// (forms/transaction_window.h); the main window is refreshed after every
// transaction window. No exception leaves a command.
#pragma once

#include "forms/transaction_window.h"
#include <cstdint>

#include <functional>
#include <optional>

class QWidget;

namespace vestora {
class Session;
struct Account;
}

namespace vestora::app {

class TransactionCommands {
public:
    // window: the main window in use, parent of the windows.
    TransactionCommands(Session& session, QWidget* window);

    // Transaction > Option Grant.
    void GrantNew();
    void GrantModify();
    void GrantDelete();
    // Transaction > Record Price (and the main window's Record Price button:
    // RecordPriceAdd).
    void RecordPriceAdd();
    void RecordPriceModify();
    void RecordPriceDelete();
    // Transaction > Tax Information, Broker Information and Stock Split.
    void TaxAdd();
    void TaxModify();
    void TaxDelete();
    void BrokerAdd();
    void BrokerModify();
    void BrokerDelete();
    // A split changed, unless its window was cancelled, is followed by the
    // re-check of later exercises (Add sets ChangeKind 2 first; Modify and
    // Delete leave the window's own).
    void SplitAdd();
    void SplitModify();
    void SplitDelete();
    // View > Grant Status and the View Grant Info button: the grant window
    // with the list of grants.
    void ViewGrantStatus();
    // The View Tax Info and View Broker Info buttons: the record in force at
    // The selected date read-only, or message 11 or 12 when there is none.
    void ViewTaxInfo();
    void ViewBrokerInfo();
    // View > Browse Transactions: the kinds that have a window so far are
    // shown, the others passed over.
    void BrowseTransactions();
    // The browse from one record on, as a click on the graph starts it.
    void BrowseFrom(std::int32_t record);

    // The DateFind dialog that Modify and Delete ask first (true: go on); by
    // default windows::ShowDateFind.
    using DateFindStep = std::function<bool(Session&, QWidget*)>;
    void SetDateFind(DateFindStep step) { dateFind_ = std::move(step); }

    // The re-check of later exercises after a split changed
    // (RecheckLaterTransactions, which comes with the exercise window). Until
    // one is set it does nothing and the figures are refreshed only.
    // Runs the re-check of later exercises; mode is the split command's,
    // splitsBefore the account as it stood before the split changed.
    using RecheckStep = std::function<void(Session&, QWidget*, int mode, const Account* splitsBefore)>;
    void SetRecheck(RecheckStep step) { recheck_ = std::move(step); }

    // Whether the browse shows records of a kind.
    static bool HasWindow(int kind);

private:
    // True when the window closed after its Add, Accept or Delete.
    bool Add(int kind);
    bool ModifyOrDelete(int kind, int mode);
    void SplitChange(int mode);
    void ViewInForce(int kind);
    // The window of kind in mode on at (the current transaction when not
    // given).
    bool ShowKind(int kind, int mode, std::optional<FoundTransaction> at = std::nullopt);

    Session& session_;
    QWidget* window_;
    DateFindStep dateFind_;
    RecheckStep recheck_;
};

}  // namespace vestora::app
