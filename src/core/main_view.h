// The one seam through which dialogs and core operations refresh the main
// window in use (the menu-and-button window or the task-statement window).
// The core never reaches into a window's controls; it calls these.
#pragma once

#include <string>

namespace vestora {

class MainView {
public:
    virtual ~MainView() = default;
    // Mode 1 blanks the figures, mode 2 recomputes and shows them.
    virtual void ShowStatus(int mode) = 0;
    virtual void ShowAddTaxRow() = 0;
    virtual void HideAddTaxRow() = 0;
    virtual void EnableAccountCommands() = 0;
    virtual void DisableAccountCommands() = 0;
    // The window's title, as the file commands give it.
    virtual void SetWindowTitle(const std::string& title) = 0;
    // Whether the window's price box holds text: OK in the date dialog
    // projects the price to the new date only then.
    virtual bool PriceBoxFilled() const { return true; }
    // The steps Undo and Redo would take changed (a step ended, one was
    // undone or redone, the history was cleared).
    virtual void ShowUndoState() {}
};

// The view of a session that has no window (tests of the core, the tool).
class NoMainView : public MainView {
public:
    void ShowStatus(int) override {}
    void ShowAddTaxRow() override {}
    void HideAddTaxRow() override {}
    void EnableAccountCommands() override {}
    void DisableAccountCommands() override {}
    void SetWindowTitle(const std::string&) override {}
};

}  // namespace vestora
