/*
 * Drives the real message boxes, the settings file and the data folder lookup through the calls
 * the core itself uses, and checks what the person would see and what comes back. A box blocks its
 * caller until it is answered, so each test first queues a step on a DialogScript and then makes
 * the call that shows the box. The step copies what the box displays into a local of the test and
 * presses a button or key, and the call returns the matching Answer. The settings test goes round
 * through a file in a temporary directory, and the last test needs the built data folder to be in
 * place.
 */
#include "app/startup.h"
#include "session_files.h"
#include "disk_error_box.h"
#include "support/scripted_prompt.h"
#include "app/qt_prompt.h"
#include "dialog_script.h"
#include "model/messages.h"
#include "storage/disk_errors.h"

#include <QAbstractButton>

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vestora {
namespace {

TEST(DialogPrompt, StylesGiveTheirButtonsAndIcons) {
    using B = QMessageBox;
    // A style is a sum of an icon part (16, 32, 48 or 64) and a button part (0 to 5). For example
    // 48 + 5 = 53 gives the warning icon with Retry and Cancel, while plain 48 has button part 0
    // and gives Ok alone.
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

// What the person sees of a message box the core shows, and the button pressed.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// The returned step keeps a reference to seen, so seen must still exist when the box comes up;
// press is copied into the step.
testing::DialogScript::Step Press(SeenBox& seen, std::function<void(QMessageBox&)> press) {
    return [&seen, press](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        // A failed assertion here leaves only the step, not the test, and nothing gets pressed.
        ASSERT_NE(box, nullptr);
        // The box is read before the press, because the press ends it.
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        press(*box);
    };
}

TEST(DialogPrompt, MessagesAreTitledVestoraWithTheirLinesBroken) {
    app::DialogPrompt prompt;
    Session session(prompt);
    testing::DialogScript script;
    SeenBox seen;
    script.Then(Press(seen, [](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); }));
    // The extra text is appended to message 8, and its lone "\r" must reach the box as one "\n".
    EXPECT_EQ(ShowMessage(session.prompt(), 8, 32 + 4, "\r150%"), Answer::Yes);
    EXPECT_EQ(seen.title, "VESTORA");
    EXPECT_EQ(seen.text, "Do you want a growth rate greater than 100%?\n150%");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);

    // Escape answers No in a Yes/No box, Cancel where there is one.
    script.Then(Press(seen, [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }));
    EXPECT_EQ(ShowMessage(session.prompt(), 9, 32 + 4), Answer::No);
    script.Then(Press(seen, [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }));
    EXPECT_EQ(ShowMessage(session.prompt(), 6, 32 + 3), Answer::Cancel);
    // Closing the window without choosing a button counts as Cancel too, as Escape does.
    script.Then(Press(seen, [](QMessageBox& b) { b.close(); }));
    EXPECT_EQ(ShowMessage(session.prompt(), 6, 32 + 3), Answer::Cancel);

    // "\r\n" is one line break, and a text with "&" or "<" shows as it stands.
    script.Then(Press(seen, [](QMessageBox& b) { b.button(QMessageBox::Ok)->click(); }));
    prompt.Show("R&D <b>1</b>\r\nnext", 64, kProgramTitle);
    EXPECT_EQ(seen.text, "R&D <b>1</b>\nnext");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
}

TEST(DialogPrompt, TheDiskErrorBoxIsTitledDiskErrors) {
    app::DialogPrompt prompt;
    Session session(prompt);
    testing::DialogScript script;
    SeenBox seen;
    script.Then(Press(seen, [](QMessageBox& b) { b.button(QMessageBox::Ok)->click(); }));
    // This error offers Ok, and Ok means try again; the full disk below offers Retry and Cancel,
    // and Cancel gives up.
    EXPECT_EQ(DiskErrorChoice(session, kErrPathNotFound), kDiskRetry);
    EXPECT_EQ(seen.title, "Disk Errors");
    EXPECT_EQ(seen.text, "That path doesn't exist.");
    script.Then(Press(seen, [](QMessageBox& b) { b.button(QMessageBox::Cancel)->click(); }));
    EXPECT_EQ(DiskErrorChoice(session, kErrDiskFull), kDiskGiveUp);
    EXPECT_EQ(seen.title, "Disk Errors");
    EXPECT_TRUE(seen.buttons.testFlag(QMessageBox::Retry));
}

// The question before a save over a file changed since: its buttons say
// what they do, and each still answers Yes, No or Cancel.
TEST(DialogPrompt, AChoiceShowsTheCaptionsOfItsButtons) {
    app::DialogPrompt prompt;
    testing::DialogScript script;
    // The captions stand in the order Yes, No, Cancel. The "&" marks the shortcut letter and stays
    // in the text that the button reports.
    const Prompt::Captions captions{"Save &As...", "Save A&nyway", "Cancel"};
    struct Row {
        QMessageBox::StandardButton pressed;
        Answer answer;
    };
    for (const Row& row : {Row{QMessageBox::Yes, Answer::Yes}, Row{QMessageBox::No, Answer::No},
                           Row{QMessageBox::Cancel, Answer::Cancel}}) {
        QStringList texts;
        // The step captures row and texts by reference, which holds because ShowChoice runs it
        // within the same turn of the loop.
        script.Then([&](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            ASSERT_NE(box, nullptr);
            for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                texts << box->button(b)->text();
            box->button(row.pressed)->click();
        });
        EXPECT_EQ(prompt.ShowChoice(MessageWith(kMsgChangedOnDisk, {"plan.kvt"}), 48 + 3, kProgramTitle, captions),
                  row.answer);
        EXPECT_EQ(texts, (QStringList{"Save &As...", "Save A&nyway", "Cancel"}));
    }
}

TEST(IniSettings, KeysLiveInTheVestoraSection) {
    QTemporaryDir dir;
    const QString path = dir.filePath("VESTORA.INI");
    {
        // The inner block destroys this object before the file is read directly, so the check does
        // not lean on a value still held in memory.
        app::IniSettings settings(path);
        EXPECT_FALSE(settings.ReadText("FirstUse").has_value());
        WriteProfileInt(settings, "FirstUse", 1);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("[Vestora]")) << text.toStdString();
    EXPECT_TRUE(text.contains("FirstUse=1")) << text.toStdString();
    // A second object has to get the value from the file. The default of 0 differs from the stored
    // 1, so a lost key would show.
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
    // Only the end of the path is compared, since the build folder can lie anywhere.
    EXPECT_TRUE(dir.endsWith(QStringLiteral("share/vestora"))) << dir.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/SAMPLDAT.KVT"))) << dir.toStdString();
}

}  // namespace
}  // namespace vestora
