// What both main windows join between their commands, once.
#pragma once

namespace vestora::app {

class FileCommands;
class TransactionCommands;

// The file dialog's F1, the work file's note after each Open and Save, and the
// re-check of later exercises after a split's change.
void JoinMainCommands(FileCommands& files, TransactionCommands& transactions);

}  // namespace vestora::app
