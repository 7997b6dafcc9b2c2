#include "app/main_commands.h"

#include "app/exercise_commands.h"
#include "app/file_commands.h"
#include "app/transaction_commands.h"
#include "forms/file_commands.h"
#include "help/help.h"

namespace vestora::app {

void JoinMainCommands(FileCommands& files, TransactionCommands& transactions) {
    files.fileDialog().showHelp = [](int) { help::ShowTopic(602); };
    files.SetWorkFileNote(NoteWorkFileOnDisk);
    transactions.SetRecheck(RecheckLater);
}

}  // namespace vestora::app
