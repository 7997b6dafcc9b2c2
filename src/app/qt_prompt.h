// The program's side of the prompt: real message boxes and the password dialog.
#pragma once

#include "prompt.h"

#include <QMessageBox>

class QWidget;

namespace vestora::app {

// The buttons and icon a message-box style value stands for.
QMessageBox::StandardButtons ButtonsForStyle(int style);
QMessageBox::Icon IconForStyle(int style);
Answer AnswerForButton(QMessageBox::StandardButton button);

class DialogPrompt : public Prompt {
public:
    explicit DialogPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    Answer Show(const std::string& text, int style, const std::string& title) override;
    bool AskPassword(const PasswordRequest& request, std::string& password) override;

private:
    QWidget* parent_;
};

}  // namespace vestora::app
