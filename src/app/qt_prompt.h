// The program's side of the prompt: real message boxes and the password dialog.
#pragma once

#include "prompt.h"
#include "windows/passwd.h"

#include <QMessageBox>
#include <QPointer>

class QWidget;

namespace vestora::app {

// The buttons and icon a message-box style value stands for.
QMessageBox::StandardButtons ButtonsForStyle(int style);
QMessageBox::Icon IconForStyle(int style);
Answer AnswerForButton(QMessageBox::StandardButton button);

// The stored texts break lines with a carriage return (alone or before a line
// feed); a message box breaks them with a line feed.
QString MessageBoxText(const std::string& text);

// Message boxes titled as the core says ("VESTORA", "Disk Errors"), with the
// style's icon and buttons, run through RunModal; passwords through the
// Passwd dialog.
class DialogPrompt : public Prompt {
public:
    explicit DialogPrompt(QWidget* parent = nullptr) : parent_(parent), passwords_(*this) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    Answer Show(const std::string& text, int style, const std::string& title) override;
    Answer ShowChoice(const std::string& text, int style, const std::string& title,
                      const Captions& captions) override;
    bool AskPassword(const PasswordRequest& request, std::string& password) override;

private:
    Answer ShowBox(const std::string& text, int style, const std::string& title, const Captions* captions);

    // The window may close before the prompt's last message (a failing start).
    QPointer<QWidget> parent_;
    windows::PasswordAsker passwords_;
};

}  // namespace vestora::app
