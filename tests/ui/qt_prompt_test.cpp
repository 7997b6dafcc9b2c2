#include "app/main_window.h"
#include "app/startup.h"
#include "support/scripted_prompt.h"
#include "app/qt_prompt.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vestora {
namespace {

TEST(MainWindow, TitledVestoraAndNamed) {
    testing::ScriptedPrompt prompt;
    Session session(prompt);
    app::MainWindow window(session);
    EXPECT_EQ(window.objectName(), "OptMain");
    EXPECT_EQ(window.windowTitle(), "Vestora");
}

TEST(DialogPrompt, StylesGiveTheirButtonsAndIcons) {
    using B = QMessageBox;
    struct Row { int style; QMessageBox::StandardButtons buttons; QMessageBox::Icon icon; } rows[] = {
        {48, B::Ok, B::Warning},
        {64, B::Ok, B::Information},
        {16 + 1, B::Ok | B::Cancel, B::Critical},
        {32 + 3, B::Yes | B::No | B::Cancel, B::Question},
        {32 + 4, B::Yes | B::No, B::Question},
        {48 + 5, B::Retry | B::Cancel, B::Warning},
        {48 + 2, B::Abort | B::Retry | B::Ignore, B::Warning},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(app::ButtonsForStyle(r.style), r.buttons) << r.style;
        EXPECT_EQ(app::IconForStyle(r.style), r.icon) << r.style;
    }
    EXPECT_EQ(app::AnswerForButton(B::Retry), Answer::Retry);
    EXPECT_EQ(app::AnswerForButton(B::Yes), Answer::Yes);
}

TEST(IniSettings, KeysLiveInTheVestoraSection) {
    QTemporaryDir dir;
    const QString path = dir.filePath("VESTORA.INI");
    {
        app::IniSettings settings(path);
        EXPECT_FALSE(settings.ReadText("FirstUse").has_value());
        WriteProfileInt(settings, "FirstUse", 1);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("[Vestora]")) << text.toStdString();
    EXPECT_TRUE(text.contains("FirstUse=1")) << text.toStdString();
    app::IniSettings again(path);
    EXPECT_EQ(ReadProfileInt(again, "FirstUse", 0), 1);
}

}  // namespace
}  // namespace vestora

namespace vestora {
namespace {

// The build writes the sample account into the data folder beside the
// programs (build/share/vestora), where the program looks for its data.
TEST(ProgramData, TheBuiltSampleAccountIsInTheDataFolder) {
    const QString dir = app::ProgramDataDir();
    EXPECT_TRUE(dir.endsWith(QStringLiteral("share/vestora"))) << dir.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/SAMPLDAT.KVT"))) << dir.toStdString();
}

}  // namespace
}  // namespace vestora
