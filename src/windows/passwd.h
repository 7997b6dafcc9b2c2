// The Passwd dialog: the file password, typed into password-echo boxes whose
// text is the password. The core's password steps ask for one entry at a
// time through Prompt::AskPassword; PasswordAsker answers each request with
// this dialog, in set mode (the new password, then the verify box) or in
// check mode (the password of a file being opened).
#pragma once

#include "prompt.h"

#include <QPointer>

#include <string>

class QWidget;

namespace vestora::windows {

class PasswdDialog;

class PasswordAsker {
public:
    // messages receives message 24 when typing or pasting would make a new
    // password too long.
    explicit PasswordAsker(Prompt& messages);
    ~PasswordAsker();
    PasswordAsker(const PasswordAsker&) = delete;
    PasswordAsker& operator=(const PasswordAsker&) = delete;

    // One entry: false when the person closed the dialog (Escape, the close
    // box). The boxes are emptied once their entry is no longer needed; a
    // new password stays in the first box only until its verify entry.
    bool Ask(const PasswordRequest& request, std::string& password, QWidget* parent);

    // A message that follows an entry at once ("Passwords don't match.") is
    // shown over the dialog, which stays on the screen under it: the dialog,
    // when an entry was just taken, else null. Once asked, it is null again.
    QWidget* DialogUnderMessage();

private:
    Prompt& messages_;
    // Owned here, but a child of its parent window, which may delete it first.
    QPointer<PasswdDialog> dialog_;
    // A new password waits in the first box: its verify entry comes next, or,
    // refused as too short, the same box again with its text kept. After a
    // verify entry (matched or not) the boxes start empty.
    bool newEntryPending_ = false;
    // An entry was taken and the event loop has not run since.
    bool justTaken_ = false;
};

}  // namespace vestora::windows
