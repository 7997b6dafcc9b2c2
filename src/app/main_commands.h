// What both main windows join between their commands, once.
#pragma once

class QCloseEvent;

namespace vestora::app {

class FileCommands;
class TransactionCommands;

// The file dialog's Help button, the work file's note after each Open and
// Save, the re-check of later exercises after a split's change, and the Help
// buttons of the transaction windows.
void JoinMainCommands(FileCommands& files, TransactionCommands& transactions);

// Closing a main window: once the other front end runs it closes unasked,
// else the exit question decides; the help window goes with it.
void CloseMainWindow(QCloseEvent& event, bool switched, FileCommands& files);

}  // namespace vestora::app
