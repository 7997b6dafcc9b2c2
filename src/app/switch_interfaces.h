// "Switch Interfaces" in both main windows: the save question, then the
// program started again with the other window and the saved account, and
// only once that process runs does this window close.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vestora {
class Session;
}

namespace vestora::app {

class FileCommands;

// Starts program detached in folder; on failure error receives the system's
// text and the result is false.
using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments,
                                          const QString& folder, QString& error)>;

// QProcess::startDetached.
bool StartDetachedProcess(const QString& program, const QStringList& arguments, const QString& folder,
                          QString& error);

// True when the other front end was started: the work file is then gone and
// the calling window closes without asking again. False when the save
// question was cancelled (or its save did not complete) or the process could
// not start: that failure is told with message 41 and the system's text, and
// the window goes on with its account and work file as they were.
bool SwitchInterfaces(Session& session, FileCommands& files, const ProcessStarter& start);

}  // namespace vestora::app
