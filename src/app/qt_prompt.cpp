#include "app/qt_prompt.h"

#include <QInputDialog>
#include <QLineEdit>

namespace vestora::app {

QMessageBox::StandardButtons ButtonsForStyle(int style) {
    switch (Style::ButtonsOf(style)) {
        case Style::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case Style::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case Style::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case Style::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case Style::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
        default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconForStyle(int style) {
    switch (Style::IconOf(style)) {
        case Style::Stop: return QMessageBox::Critical;
        case Style::Question: return QMessageBox::Question;
        case Style::Exclamation: return QMessageBox::Warning;
        case Style::Information: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

Answer AnswerForButton(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok: return Answer::Ok;
        case QMessageBox::Cancel: return Answer::Cancel;
        case QMessageBox::Abort: return Answer::Abort;
        case QMessageBox::Retry: return Answer::Retry;
        case QMessageBox::Ignore: return Answer::Ignore;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return Answer::None;
    }
}

Answer DialogPrompt::Show(const std::string& text, int style, const std::string& title) {
    QMessageBox box(IconForStyle(style), QString::fromStdString(title), QString::fromStdString(text),
                    ButtonsForStyle(style), parent_);
    // Escape answers Cancel where the box has one, else the only button.
    const auto buttons = ButtonsForStyle(style);
    if (buttons.testFlag(QMessageBox::Cancel)) box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons == QMessageBox::Ok) box.setEscapeButton(QMessageBox::Ok);
    else if (buttons == (QMessageBox::Yes | QMessageBox::No)) box.setEscapeButton(QMessageBox::No);
    return AnswerForButton(static_cast<QMessageBox::StandardButton>(box.exec()));
}

bool DialogPrompt::AskPassword(const PasswordRequest& request, std::string& password) {
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(QStringLiteral("Password"));
    dialog.setLabelText(QString::fromStdString(request.caption));
    dialog.setTextEchoMode(QLineEdit::Password);
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(request.maxLength);
    if (dialog.exec() != QDialog::Accepted) return false;
    QString text = dialog.textValue();
    password = text.toStdString();
    text.fill(QChar(u'\0'));
    return true;
}

}  // namespace vestora::app
