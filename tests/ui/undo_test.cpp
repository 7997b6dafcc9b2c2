// Undo and Redo in both main windows: the Transaction menu's first items
// name the step, Ctrl+Z and Ctrl+Shift+Z take it back and make it again, and
// the task window's statement undoes as the menu does.
#include "support/work_file_fixture.h"

#include "windows/opt_main.h"
#include "app/main_commands.h"

#include "dialog_script.h"
#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/map_settings.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Date;


// A new account with one grant, in the menu window.
struct UndoWindow : ::testing::Test {
    UndoWindow() {
        f.session.SetToday(Date(6, 1, 2026));
        window = std::make_unique<windows::OptMain>(f.session, settings, commands);
        window->Load();
        // The account the window shows, made after its start.
        EXPECT_TRUE(NewAccount(f.session));
        Transaction grant = testing::GrantFields({.Description = "Grant", .GrantDate = Date(1, 1, 2024),
                                                  .FinalExerciseDate = Date(1, 1, 2034)});
        EXPECT_NE(AddTransaction(f.session, grant), 0);
        f.session.startup.AccountUntitled = true;
        f.selection().Date = Date(6, 1, 2026);
        window->EnableAccountCommands();
        window->ShowStatus(2);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~UndoWindow() override { window.reset(); }

    QAction* Action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    std::size_t Prices() {
        std::size_t n = 0;
        for (const WorkRecordEntry& e : f.work().Records) n += e.Kind == TransKind::Price;
        return n;
    }

    testing::WorkFileFixture f;
    testing::MapSettings settings;
    // The program's commands, which outlive the window.
    app::MainCommands commands{f.session};
    std::unique_ptr<windows::OptMain> window;
};

TEST_F(UndoWindow, TheMenusFirstItemsNameTheStepAndTheKeysTakeItBackAndAgain) {
    QMenu* menu = window->findChild<QMenu*>(QStringLiteral("TransactMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(0), Action("TransactUndo"));
    EXPECT_EQ(menu->actions().value(1), Action("TransactRedo"));
    EXPECT_EQ(Action("TransactUndo")->text(), QStringLiteral("&Undo"));
    EXPECT_FALSE(Action("TransactUndo")->isEnabled());
    EXPECT_FALSE(Action("TransactRedo")->isEnabled());

    // The Record Price button's window records 12.50.
    testing::DialogScript script;
    script.Then([](QDialog& d) {
        testing::Type(d, "SalePrice", QStringLiteral("12.5"));
        testing::Press(d, FormButton::Add);
    });
    QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("ButtonRecordPrice")), Qt::LeftButton);
    ASSERT_EQ(Prices(), 1u);
    EXPECT_EQ(Action("TransactUndo")->text(), QStringLiteral("&Undo Add Recorded Price"));
    EXPECT_TRUE(Action("TransactUndo")->isEnabled());
    EXPECT_TRUE(f.account().AccountChanged);

    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Also with the price box in focus, which would take them for its typing.
    QWidget* price = window->findChild<QWidget*>(QStringLiteral("CurrPrice"));
    price->setFocus();
    QTest::keyClick(price, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Prices(), 0u);
    EXPECT_EQ(Action("TransactRedo")->text(), QStringLiteral("Re&do Add Recorded Price"));
    EXPECT_TRUE(Action("TransactRedo")->isEnabled());
    EXPECT_FALSE(Action("TransactUndo")->isEnabled());

    QTest::keyClick(price, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Prices(), 1u);
    EXPECT_TRUE(f.Consistent());
    EXPECT_TRUE(f.prompt.shown.empty());

    // Giving up the account forgets the steps.
    window->DisableAccountCommands();
    EXPECT_FALSE(Action("TransactUndo")->isEnabled());
}

// A window cancelled changes nothing and leaves no step.
TEST_F(UndoWindow, ACancelledWindowIsNoStep) {
    testing::DialogScript script;
    script.Then([](QDialog& d) { testing::Press(d, FormButton::Cancel); });
    QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("ButtonRecordPrice")), Qt::LeftButton);
    EXPECT_FALSE(f.session.history.CanUndo());
    EXPECT_FALSE(Action("TransactUndo")->isEnabled());
}

}  // namespace
}  // namespace vestora
