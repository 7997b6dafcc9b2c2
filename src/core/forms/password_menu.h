// The Password menu of both main windows. Each command that changes what the
// next save writes marks an open account changed, so that closing asks.
#pragma once

namespace vestora {

class Session;

// "Change File Password...": the new password is the account's when the
// dialog completed (HasPassword then set), and the account is marked
// changed. True when a password was set.
bool ChangeFilePassword(Session& session);
// "Delete File Password...": no password from the next save on; the
// account is marked changed.
void DeleteFilePassword(Session& session);
// "Request File Password on Save" checked or not; with an account open it
// is marked changed, so that the next Save asks.
void SetRequestPassword(Session& session, bool on);

}  // namespace vestora
