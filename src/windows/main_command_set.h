// What a main window asks of the program's commands: both main windows run
// the same commands (the menus and buttons of one, the statements of the
// other), so they name them here and the program's one set runs them. The
// window knows the set only through this interface.
#pragma once

#include <string>

class QWidget;

namespace vestora {
class FileCommands;
}

namespace vestora::windows {

enum class MainCommand {
    NewAccount,
    Save,
    SaveAs,
    PrintToFile,
    PasswordChange,
    PasswordRemove,
    GrantNew,
    GrantModify,
    GrantDelete,
    ExerAdd,
    ExerModify,
    ExerDelete,
    WhatIf,
    PriceAdd,
    PriceModify,
    PriceDelete,
    TaxAdd,
    TaxModify,
    TaxDelete,
    BrokerAdd,
    BrokerModify,
    BrokerDelete,
    SplitAdd,
    SplitModify,
    SplitDelete,
    GrantStatus,
    Browse,
    TaxInForce,
    BrokerInForce,
    Summary,
    Graph,
    GrantsIncluded,
    SelectDate,
    SetGrowth,
    PlanExplorer,
};

class MainCommandSet {
public:
    virtual ~MainCommandSet() = default;

    // The main window that runs, once made: the parent of every window the
    // commands open.
    virtual void Attach(QWidget& window) = 0;
    // One command; nothing leaves it as an exception.
    virtual void Run(MainCommand command) = 0;
    // Open: name "" asks for one in the file dialog. True when an account was
    // read.
    virtual bool OpenAccount(const std::string& name) = 0;
    // The window's loading: the work files left behind, then the start file.
    // True when an account is open.
    virtual bool OpenAtStart() = 0;
    virtual void SetRequestPassword(bool on) = 0;
    // The core's file commands, for the task window's new-account dialogue.
    virtual vestora::FileCommands& FileCore() = 0;
    // Switch Interfaces: true once the other front end runs; the window then
    // closes.
    virtual bool SwitchInterfaces() = 0;
    // Closing the window: true when it may close.
    virtual bool MayClose() = 0;
};

}  // namespace vestora::windows
