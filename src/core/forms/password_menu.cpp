#include "forms/password_menu.h"

#include "forms/passwd.h"
#include "session.h"
#include "storage/password.h"

namespace vestora {

namespace {

void MarkChanged(Session& session) {
    if (session.startup.AccountOpen || session.startup.AccountUntitled) session.account.AccountChanged = true;
}

}  // namespace

bool ChangeFilePassword(Session& session) {
    if (!WorkFileUsable(session.work)) return false;
    FixedText& description = session.account.Header().Description;
    PasswordArea area = ReadPasswordArea(description);
    if (!PasswordChange(session, session.password, area)) return false;
    WritePasswordArea(description, area);
    MarkChanged(session);
    return true;
}

void DeleteFilePassword(Session& session) {
    PasswordRemove(session.password);
    MarkChanged(session);
}

void SetRequestPassword(Session& session, bool on) {
    if (session.password.RequestPassword == on) return;
    session.password.RequestPassword = on;
    MarkChanged(session);
}

}  // namespace vestora
