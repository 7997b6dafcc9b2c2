#include "app/switch_interfaces.h"

#include "app/file_commands.h"
#include "model/messages.h"
#include "session.h"
#include "startup_rules.h"

#include <QCoreApplication>
#include <QProcess>

namespace vestora::app {

bool StartDetachedProcess(const QString& program, const QStringList& arguments, const QString& folder,
                          QString& error) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    // A detached child is not tied to process, so it runs on when this local object is destroyed.
    if (process.startDetached()) return true;
    // Read before the return, because process and its text end with this scope.
    error = process.errorString();
    return false;
}

bool SwitchInterfaces(Session& session, FileCommands& files, const ProcessStarter& start) {
    if (!files.ReadyToLeave()) return false;
    // Decided after the question: a Yes that saved an untitled account under a
    // name passes that name on.
    QStringList arguments;
    for (const std::string& a : SwitchArguments(session.startup.MenusActive, session.startup, session.file))
        arguments << QString::fromStdString(a);
    // The new program must not find this one's mark on the account.
    const std::int64_t since = session.work.MarkedSince;
    const bool marked = session.work.AccountMark != kNoFile;
    ReleaseAccountMark(session.files(), session.work);
    QString error;
    if (!start(QCoreApplication::applicationFilePath(), arguments,
               QString::fromStdString(session.startup.StartDir), error)) {
        if (marked) MarkAccountOpen(session.files(), session.work, session.file.SavedPath + session.file.SavedName, since);
        ShowMessage(session.prompt(), 41, Style::Exclamation, "\r\n" + error.toStdString());
        return false;
    }
    files.Leave();
    return true;
}

}  // namespace vestora::app
