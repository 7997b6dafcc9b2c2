/*
 * Turns message-box style numbers into Qt message boxes, and the button pressed back into an
 * Answer. Show and ShowChoice both end in ShowBox, which chooses the buttons and icon, places the
 * box, runs it and translates the result; ShowChoice only adds captions. Passwords go to a
 * separate asker that is given this prompt for its own messages.
 */
#include "app/qt_prompt.h"

#include "widgets/center_form.h"

#include "widgets/run_modal.h"

#include <QAbstractButton>
#include <QTimer>

namespace vestora::app {

// One style value carries both buttons and icon; ButtonsOf and IconOf each take out their part. An
// unknown button part falls back to Ok, so the box can still be answered.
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
        // Covers NoButton and the buttons that ButtonsForStyle does not hand out.
        default: return Answer::None;
    }
}

QString MessageBoxText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // The pair must be replaced first: otherwise "a\r\nb" would become "a\n\nb" and show an empty
    // line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

Answer DialogPrompt::Show(const std::string& text, int style, const std::string& title) {
    return ShowBox(text, style, title, nullptr);
}

Answer DialogPrompt::ShowChoice(const std::string& text, int style, const std::string& title,
                                const Captions& captions) {
    return ShowBox(text, style, title, &captions);
}

Answer DialogPrompt::ShowBox(const std::string& text, int style, const std::string& title,
                             const Captions* captions) {
    const auto buttons = ButtonsForStyle(style);
    // The password dialog stays visible under what is said about its entry.
    QPointer<QWidget> under = passwords_.DialogUnderMessage();
    if (under) {
        // Disabled so that the dialog can be seen but takes no entry while the message is up.
        under->setEnabled(false);
        under->show();
    }
    // Restores the dialog on every way out of ShowBox, exceptions included. It refers to the
    // QPointer and tests it again, as the dialog may be gone by then. Declared before the box, it
    // is destroyed after it, so the box has gone before its parent is hidden.
    struct HideAgain {
        QPointer<QWidget>& under;
        ~HideAgain() {
            if (!under) return;
            under->hide();
            under->setEnabled(true);
        }
    } hideAgain{under};
    QMessageBox box(IconForStyle(style), QString::fromStdString(title), MessageBoxText(text),
                    buttons, under ? under.data() : parent_.data());
    // Without this Qt may take a text containing tags for rich text and not show it literally.
    box.setTextFormat(Qt::PlainText);
    if (captions) {
        // A caption is used only if the style has that button and the caption is not empty;
        // otherwise Qt's own wording stays. With a YesNo style, for example, the cancel caption is
        // ignored.
        const std::pair<QMessageBox::StandardButton, const std::string*> named[] = {
            {QMessageBox::Yes, &captions->yes}, {QMessageBox::No, &captions->no}, {QMessageBox::Cancel, &captions->cancel}};
        for (const auto& [which, caption] : named)
            if (QAbstractButton* b = box.button(which); b && !caption->empty()) b->setText(QString::fromStdString(*caption));
    }
    // Escape answers Cancel where the box has one, else No, else the only button.
    if (buttons.testFlag(QMessageBox::Cancel)) box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.testFlag(QMessageBox::No)) box.setEscapeButton(QMessageBox::No);
    else if (buttons == QMessageBox::Ok) box.setEscapeButton(QMessageBox::Ok);
    // Over a window on the screen the box centres itself; before the main
    // window shows (a start file's questions) it goes where every window goes.
    if (!box.parentWidget() || !box.parentWidget()->isVisible()) {
        widgets::CenterForm(box);
        // A message box takes its final size as it shows: centred again then.
        QTimer::singleShot(0, &box, [&box] { widgets::CenterForm(box); });
    }
    widgets::RunModal(box);
    if (QAbstractButton* pressed = box.clickedButton())
        return AnswerForButton(box.standardButton(pressed));
    // Closed another way (the close box of a box without Cancel): its escape answer.
    if (QAbstractButton* escape = box.escapeButton())
        return AnswerForButton(box.standardButton(escape));
    // Of the styles above, only AbortRetryIgnore is given no escape button here. If such a box
    // ends with no clicked button, the answer is Cancel, although it shows no such button.
    return Answer::Cancel;
}

bool DialogPrompt::AskPassword(const PasswordRequest& request, std::string& password) {
    // The asker was built with this prompt, so a message about the entry can come back through
    // ShowBox while Ask is still running.
    return passwords_.Ask(request, password, parent_);
}

}  // namespace vestora::app
