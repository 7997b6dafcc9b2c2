/*
 * Asks for one file name with Qt's widget dialog. Ask builds a dialog for each request, lets
 * SetUpFileDialog fill it in and attach help topics to its parts, runs it modally and returns the
 * chosen path as a std::string. The set-up reaches into the dialog by Qt's own object names, so
 * the widget dialog must be chosen before those lookups.
 */
#include "widgets/file_dialog.h"

#include "widgets/run_modal.h"
#include "help/help.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QKeySequence>
#include <QLineEdit>
#include <QDir>
#include <QShortcut>

namespace vestora::widgets {

namespace {

// decodeName and encodeName convert between QString and the platform's file name encoding, so
// paths keep that encoding on the way in and out.
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

void SetUpFileDialog(QFileDialog& dialog, const FileDialogRequest& request,
                     const std::function<void(int topic)>& help) {
    // Qt's own dialog: the same everywhere, and tests can drive it.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(QString::fromStdString(request.title));
    dialog.setFileMode(QFileDialog::AnyFile);
    // Decides whether the button box holds Open or Save, so it must come before the buttons are
    // looked up below.
    dialog.setAcceptMode(request.op == FileOp::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(QString::fromStdString(request.filter));
    // "*.kvt" shows SAMPLDAT.KVT too.
    dialog.setFilter((dialog.filter() | QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot) & ~QDir::CaseSensitive);
    // The folder is set first, so that a bare name in selection belongs to it.
    if (!request.folder.empty()) dialog.setDirectory(FromPath(request.folder));
    if (!request.selection.empty()) dialog.selectFile(FromPath(request.selection));

    // The Help button the dialog's own buttons lack.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        QPushButton* helpButton = buttons->addButton(QDialogButtonBox::Help);
        helpButton->setObjectName(QStringLiteral("Button2"));
        helpButton->setText(QStringLiteral("&Help"));
        helpButton->setAutoDefault(false);
        // The lambda holds its own copy of help, since the click comes after this function has
        // returned. An empty function makes the button do nothing.
        QObject::connect(helpButton, &QPushButton::clicked, &dialog, [help] {
            if (help) help(kFileDialogHelpTopic);
        });
        help::SetTopic(helpButton, 1262);
        // The accept mode leaves one of these two null, hence the test.
        for (QPushButton* accept : {buttons->button(QDialogButtonBox::Open), buttons->button(QDialogButtonBox::Save)})
            if (accept) help::SetTopic(accept, 1276);
        if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) help::SetTopic(cancel, 1261);
    }
    // F1 on a part shows the part's pop-up; elsewhere the dialog's topic.
    auto part = [&dialog](const char* name) { return dialog.findChild<QWidget*>(QString::fromLatin1(name)); };
    help::SetTopic(&dialog, 602);
    // A part that is not found under its name is skipped and gets no topic of its own.
    for (const char* name : {"fileNameEdit", "fileTypeCombo"})
        if (QWidget* w = part(name)) help::SetTopic(w, 1219);
    if (QWidget* w = part("sidebar")) help::SetTopic(w, 1220);
    for (const char* name : {"lookInCombo", "backButton", "forwardButton", "toParentButton", "newFolderButton"})
        if (QWidget* w = part(name)) help::SetTopic(w, 1221);
    for (const char* name : {"listView", "treeView", "listModeButton", "detailModeButton"})
        if (QWidget* w = part(name)) help::SetTopic(w, 1275);
    help::InstallF1(&dialog);
}

std::optional<std::string> QtFileDialog::Ask(const FileDialogRequest& request) {
    QFileDialog dialog(parent_);
    SetUpFileDialog(dialog, request, showHelp);
    if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
    // Qt reads quotes in a typed name as its way of naming several files;
    // ours is always one name, whatever it holds.
    if (const auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        box && box->text().contains(QLatin1Char('"'))) {
        // The text is taken from the box as typed, past selectedFiles(), which would split it at
        // the quotes. In folder /data, typing a "b".kvt gives /data/a "b".kvt as one name.
        const QString typed = box->text();
        return ToPath(QDir::isAbsolutePath(typed) ? typed : dialog.directory().absoluteFilePath(typed));
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    // AnyFile mode picks a single file, so the first entry is the whole answer.
    return ToPath(files.first());
}

}  // namespace vestora::widgets
