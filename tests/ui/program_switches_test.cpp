// The program's identity for the desktop: the desktop entry it names is the
// one installed, and the entry's StartupWMClass is the class of its windows.
#include "app/program_switches.h"

#include "vestora_version.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vestora {
namespace {

QString DesktopEntryValue(const QString& key) {
    QFile entry(QStringLiteral(VESTORA_SOURCE_DIR "/data/%1.desktop").arg(QString::fromLatin1(app::kDesktopFileName)));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return QStringLiteral("(no %1)").arg(entry.fileName());
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry.readAll())).captured(1);
}

TEST(ProgramIdentity, NamesItsDesktopEntryWhoseWindowClassItIs) {
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    const QString desktop = QGuiApplication::desktopFileName();

    app::SetProgramIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.vestora.Vestora"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QString::fromLatin1(kVersion));
    // Qt's X11 windows take the application name as their WM_CLASS class.
    EXPECT_EQ(DesktopEntryValue(QStringLiteral("StartupWMClass")), QCoreApplication::applicationName());

    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    QGuiApplication::setDesktopFileName(desktop);
}

}  // namespace
}  // namespace vestora
