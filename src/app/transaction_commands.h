// The Transaction and View menu commands that open the transaction windows:
// Add, Modify and Delete per kind, View Grant Status and View Grant Info,
// Browse Transactions and Record Price. Each step's decision is the core's
// (forms/transaction_window.h); the main window is refreshed after every
// transaction window. No exception leaves a command.
#pragma once

#include <cstdint>

#include <functional>

class QWidget;

namespace vestora {
class Session;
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
    // View > Grant Status and the View Grant Info button: the grant window
    // with the list of grants.
    void ViewGrantStatus();
    // View > Browse Transactions: the kinds that have a window so far are
    // shown, the others passed over.
    void BrowseTransactions();
    // The browse from one record on, as a click on the graph starts it.
    void BrowseFrom(std::int32_t record);

    // The DateFind dialog that Modify and Delete ask first (true: go on); by
    // default windows::ShowDateFind.
    using DateFindStep = std::function<bool(Session&, QWidget*)>;
    void SetDateFind(DateFindStep step) { dateFind_ = std::move(step); }

    // Whether the browse shows records of a kind.
    static bool HasWindow(int kind);

private:
    void Add(int kind);
    void ModifyOrDelete(int kind, int mode);
    // The window of kind in the current FormMode on the current transaction.
    void ShowKind(int kind);
    template <typename Step>
    void Guarded(Step step);

    Session& session_;
    QWidget* window_;
    DateFindStep dateFind_;
};

}  // namespace vestora::app
