/*
 * Asks for one file name through a Qt dialog and returns it as a byte string, or nothing when the
 * dialog is not accepted. Ask creates the dialog, SetUpFileDialog fills it from the request, and
 * the name is read only after RunModal has returned.
 */
#include "app/file_dialog.h"

#include "app/run_modal.h"

#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QDir>
#include <QShortcut>

namespace vestora::app {

namespace {

// Paths use QFile's file-name encoding in both directions; titles and filters are UTF-8 texts and
// go through fromStdString instead.
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

void SetUpFileDialog(QFileDialog& dialog, const FileDialogRequest& request,
                     const std::function<void(int topic)>& help) {
    // Qt's own dialog: the same everywhere, and tests can drive it.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(QString::fromStdString(request.title));
    // AnyFile lets the user name a file that does not exist, for Open as well, so the caller must
    // expect that.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(request.op == FileOp::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(QString::fromStdString(request.filter));
    // "*.kvt" shows SAMPLDAT.KVT too.
    dialog.setFilter((dialog.filter() | QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot) & ~QDir::CaseSensitive);
    if (!request.folder.empty()) dialog.setDirectory(FromPath(request.folder));
    // After setDirectory on purpose: a selection with an absolute path moves the dialog to its own
    // folder and so wins over request.folder.
    if (!request.selection.empty()) dialog.selectFile(FromPath(request.selection));

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &dialog);
    f1->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(f1, &QShortcut::activated, &dialog, [help] {
        if (help) help(kFileDialogHelpTopic);
    });
}

std::optional<std::string> QtFileDialog::Ask(const FileDialogRequest& request) {
    QFileDialog dialog(parent_);
    SetUpFileDialog(dialog, request, showHelp);
    if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
    // Qt reads quotes in a typed name as its way of naming several files;
    // ours is always one name, whatever it holds.
    if (const auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        box && box->text().contains(QLatin1Char('"'))) {
        const QString typed = box->text();
        // With the folder /home/u, a typed a"b.kvt gives /home/u/a"b.kvt, quote included; an
        // absolute name is kept as typed.
        return ToPath(QDir::isAbsolutePath(typed) ? typed : dialog.directory().absoluteFilePath(typed));
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return ToPath(files.first());
}

}  // namespace vestora::app
