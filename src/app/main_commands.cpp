/*
 * Connects the command objects of a main window to the help system, the work file's note and the
 * re-check of later exercises, and decides whether a close event goes through. The joining must
 * run before the commands are used, since it installs the hooks they call.
 */
#include "app/main_commands.h"

#include "app/exercise_commands.h"
#include "app/file_commands.h"
#include "app/transaction_commands.h"
#include "forms/file_commands.h"
#include "help/help.h"
#include "windows/transaction_form.h"

#include <QCloseEvent>

namespace vestora::app {

void JoinMainCommands(FileCommands& files, TransactionCommands& transactions) {
    files.fileDialog().showHelp = [](int) { help::ShowTopic(602); };
    files.SetWorkFileNote(NoteWorkFileOnDisk);
    transactions.SetRecheck(RecheckLater);
    // The Help buttons of the transaction windows, each its window's topic.
    windows::SetHelpOpener([](int topic, QWidget*) {
        switch (topic) {
            case 601: help::ShowTopic(601); break;
            case 604: help::ShowTopic(604); break;
            case 605: help::ShowTopic(605); break;
            case 608: help::ShowTopic(608); break;
            case 610: help::ShowTopic(610); break;
            case 616: help::ShowTopic(616); break;
            // A topic not listed above opens topic 3 instead.
            default: help::ShowTopic(3); break;
        }
    });
}

void CloseMainWindow(QCloseEvent& event, bool switched, FileCommands& files) {
    // switched is tested first, so the exit question is not asked then. Help quits only once the
    // close is certain; a refused close leaves it open.
    if (switched || files.ConfirmExit()) {
        help::Quit();
        event.accept();
    } else {
        event.ignore();
    }
}

}  // namespace vestora::app
