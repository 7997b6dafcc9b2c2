// The program's file dialog: Qt's own widget dialog set up for the file
// operation in progress (title, folder, filter). It only gathers a name; the
// extension rule, the missing-folder box and every check on the name are the
// core's (forms/file_commands.h).
#pragma once

#include "forms/file_commands.h"

#include <functional>

class QFileDialog;
class QWidget;

namespace vestora::widgets {

// The help topic of the file dialog, opened by its Help button.
inline constexpr int kFileDialogHelpTopic = 602;

// Sets dialog up for request: Qt's widget dialog, titled as asked, in the
// folder asked, listing the folders and the files that match the filter
// whatever their case, with the name of request.selection in its name box.
// Open accepts a name that does not exist and Save As and Print do not ask
// before replacing a file: the commands' own messages say so. F1 shows the
// pop-up of the part that has the focus; the added "&Help" button calls help
// with kFileDialogHelpTopic.
void SetUpFileDialog(QFileDialog& dialog, const FileDialogRequest& request,
                     const std::function<void(int topic)>& help);

class QtFileDialog : public FileDialog {
public:
    explicit QtFileDialog(QWidget* parent) : parent_(parent) {}

    // Shows the dialog through RunModal; the name accepted, or nullopt.
    std::optional<std::string> Ask(const FileDialogRequest& request) override;

    // Opens a help topic. The help window comes with its own work; until the
    // program sets this, the Help button does nothing.
    std::function<void(int topic)> showHelp;

private:
    QWidget* parent_;
};

}  // namespace vestora::widgets
