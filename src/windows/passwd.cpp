#include "windows/passwd.h"

#include "widgets/center_form.h"
#include "widgets/run_modal.h"
#include "forms/passwd.h"
#include "help/help.h"
#include "ui_passwd.h"
#include "widgets/dialog_support.h"
#include "widgets/text_rule.h"

#include <QDialog>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>

namespace vestora::windows {

namespace {

// Overwrites the characters a box holds where they lie, then empties it.
// Emptying alone would hand the buffer back to the heap with the password in
// it. A copy taken from text() shares the box's buffer, which reaches it; a
// buffer that is not the heap's (a literal) holds no typing.
void WipeBox(QLineEdit* box) {
    QString held = box->text();
    if (held.data_ptr().d_ptr() != nullptr && held.capacity() > 0)
        WipeBytes(const_cast<QChar*>(held.constData()), static_cast<std::size_t>(held.capacity()) * sizeof(QChar));
    held = QString();
    box->clear();
}

// The characters of a text as the core counts them (code points), counted
// in place so that no further copy of a password is made.
int CodePoints(const QString& text) {
    int n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

}  // namespace

class PasswdDialog : public QDialog {
public:
    PasswdDialog(int mode, Prompt& messages, QWidget* parent)
        : QDialog(parent), mode_(mode), messages_(messages) {
        ui_.setupUi(this);
        for (QLineEdit* box : {ui_.Password, ui_.VerifyPassword}) {
            // Enter confirms the entry; it never reaches a box.
            connect(box, &QLineEdit::returnPressed, this, &QDialog::accept);
            widgets::SetTextRule(
                box, [this](const QString& text) { return CodePoints(text) <= limit_; },
                [this] {
                    if (limit_ == kMaxPasswordLength) ShowPasswordLengthRule(messages_);
                });
        }
        widgets::SetWidthInCharacters(ui_.InfoLabel, 48);
        // The dots of the longest password, whole, with the frame and the caret.
        for (QLineEdit* box : {ui_.Password, ui_.VerifyPassword}) {
            const QChar dot(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box));
            const QMargins m = box->textMargins();
            box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(kMaxPasswordLength, dot)) + m.left() +
                                 m.right() + 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) +
                                 8);
        }
        const bool check = mode == kPasswordModeCheck;
        ui_.PasswdLabel2->setVisible(!check);
        ui_.VerifyPassword->setVisible(!check);
        help::InstallF1(this);
    }
    ~PasswdDialog() override {
        Wipe();
        // The boxes' rules read this dialog; the boxes live on into the base
        // class's destructor, which may check their text once more.
        for (QLineEdit* box : {ui_.Password, ui_.VerifyPassword}) box->setValidator(nullptr);
    }

    int Mode() const { return mode_; }

    // Set mode, the first entry; keep: a refused entry keeps its text, selected.
    void BeginNew(const PasswordRequest& request, bool keep) {
        ui_.InfoLabel->setText(QString::fromStdString(request.caption));
        if (!keep) Wipe();
        ui_.VerifyPassword->clear();
        EnableFirst(true);
        limit_ = request.maxLength;
        active_ = ui_.Password;
        Focus(keep);
    }

    // Set mode, the verify entry: the first box keeps its dots, disabled.
    void BeginVerify(const PasswordRequest& request) {
        ui_.VerifyPassword->clear();
        EnableFirst(false);
        limit_ = request.maxLength;
        active_ = ui_.VerifyPassword;
        Focus(false);
    }

    void BeginCheck(const PasswordRequest& request) {
        ui_.InfoLabel->setText(QString::fromStdString(request.caption));
        Wipe();
        limit_ = request.maxLength;
        active_ = ui_.Password;
        Focus(false);
    }

    // Copies the confirmed entry as UTF-8; the intermediate bytes are wiped.
    void TakeEntry(std::string& password) const {
        QByteArray bytes = active_->text().toUtf8();
        password.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        WipeBytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }

    void Wipe() {
        WipeBox(ui_.Password);
        WipeBox(ui_.VerifyPassword);
    }

private:
    void EnableFirst(bool first) {
        ui_.PasswdLabel1->setEnabled(first);
        ui_.Password->setEnabled(first);
        ui_.PasswdLabel2->setEnabled(!first);
        ui_.VerifyPassword->setEnabled(!first);
    }

    void Focus(bool selectAll) {
        active_->setFocus(Qt::OtherFocusReason);
        if (selectAll) active_->selectAll();
        widgets::CenterForm(*this);
    }

    int mode_;
    Prompt& messages_;
    Ui::Passwd ui_;
    QLineEdit* active_ = nullptr;
    int limit_ = kMaxPasswordLength;
};

PasswordAsker::PasswordAsker(Prompt& messages) : messages_(messages) {}

PasswordAsker::~PasswordAsker() { delete dialog_; }

bool PasswordAsker::Ask(const PasswordRequest& request, std::string& password, QWidget* parent) {
    const int mode = request.step == PasswordStep::Check ? kPasswordModeCheck : kPasswordModeSet;
    if (!dialog_ || dialog_->Mode() != mode || dialog_->parentWidget() != parent) {
        delete dialog_;
        dialog_ = new PasswdDialog(mode, messages_, parent);
        newEntryPending_ = false;
    }
    switch (request.step) {
        case PasswordStep::New: dialog_->BeginNew(request, newEntryPending_); break;
        case PasswordStep::Verify: dialog_->BeginVerify(request); break;
        case PasswordStep::Check: dialog_->BeginCheck(request); break;
    }
    const bool entered = widgets::RunModal(*dialog_) == QDialog::Accepted;
    if (entered) dialog_->TakeEntry(password);
    // A new password waits in its box for the verify entry (or, refused, for
    // the person to correct it); every other entry is gone once taken.
    newEntryPending_ = entered && request.step == PasswordStep::New;
    if (!newEntryPending_) dialog_->Wipe();
    // What the caller says at once about this entry comes before the event
    // loop runs again; anything later is about something else.
    justTaken_ = true;
    QTimer::singleShot(0, dialog_, [this] { justTaken_ = false; });
    return entered;
}

QWidget* PasswordAsker::DialogUnderMessage() {
    if (!justTaken_ || !dialog_) return nullptr;
    justTaken_ = false;
    return dialog_;
}

}  // namespace vestora::windows
