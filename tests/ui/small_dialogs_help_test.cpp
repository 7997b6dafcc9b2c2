// The help of the four small dialogs: each Help button opens its topic in the
// help window, F1 on OK (Find Date) shows that dialog's own topic, on Cancel
// and Help 1261 and 1262, and on the boxes and options their own topics.
#include "help/help.h"
#include "help/help_popup.h"
#include "help/help_system.h"
#include "help/help_window.h"
#include "session.h"
#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/scripted_prompt.h"
#include "windows/date_find.h"
#include "windows/grants_included.h"
#include "windows/select_date.h"
#include "windows/set_growth.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace vestora {
namespace {

using testing::Date;

// One row of the table below. The title labels failures, open runs the dialog on a given session,
// helpTopic is what the Help button must bring up in the help window, and the map holds what F1
// must show for single controls.
struct DialogHelp {
    const char* title;
    std::function<void(Session&)> open;
    int helpTopic;
    std::map<std::string, int> controlTopics;  // object name: the topic F1 shows
};

TEST(SmallDialogsHelp, HelpOpensTheTopicAndF1ShowsEachControlsOwn) {
    // Controls may share a topic: 1208 serves the date boxes of two dialogs, and 1223 both an
    // option and the list beside it. A control added to a dialog is not checked until it is
    // entered here.
    const DialogHelp dialogs[] = {
        {"SelectDate", [](Session& s) { windows::ShowSelectDate(s, nullptr); }, 606,
         {{"DateOption0", 1243}, {"DateOption1", 1244}, {"SelectedDate", 1208}, {"Button0", 1272},
          {"Button1", 1261}, {"Button2", 1262}}},
        {"SetGrowth", [](Session& s) { windows::ShowSetGrowth(s, nullptr); }, 607,
         {{"GrowthRate", 607}, {"Button0", 1273}, {"Button1", 1261}, {"Button2", 1262}}},
        {"GrantsIncluded", [](Session& s) { windows::ShowGrantsIncluded(s, nullptr); }, 603,
         {{"GrantInclOption0", 1222}, {"GrantInclOption1", 1223}, {"GrantsList", 1223}, {"Button0", 1277},
          {"Button2", 1262}}},
        {"DateFind", [](Session& s) { windows::ShowDateFind(s, nullptr); }, 618,
         {{"ProposedDate", 1208}, {"Button0", 1274}, {"Button1", 1261}, {"Button2", 1262}}},
    };
    for (const DialogHelp& d : dialogs) {
        SCOPED_TRACE(d.title);
        // Help system, prompt and session are made anew in each round, so no pop-up or help window
        // of one dialog can satisfy the checks of the next.
        help::HelpSystem help;
        testing::ScriptedPrompt prompt;
        Session session(prompt);
        session.SetToday(Date(6, 1, 1996));
        testing::AccountBuilder b;
        // One grant, running from 1/1/1993 to 1/1/2003, so that today, 6/1/1996, falls within its
        // life.
        b.Grant({.Description = "First", .GrantDate = Date(1, 1, 1993), .FinalExerciseDate = Date(1, 1, 2003),
                 .Quantity = 100, .OptionPrice = 10});
        session.account = b.account;
        session.selection.Grant = -1;
        testing::ScriptedModals modals;
        // Queued before the dialog is opened, since the calls in the table return only after the
        // dialog has closed. The step ends with reject, which lets them return.
        modals.Then([&](QDialog& dialog) {
            for (const auto& [name, topic] : d.controlTopics) {
                auto* control = dialog.findChild<QWidget*>(QString::fromStdString(name));
                ASSERT_NE(control, nullptr) << name;
                // Asks for the topic directly, which covers the listed controls quickly; the real
                // key press is tried once per dialog, on Cancel.
                EXPECT_EQ(help::TopicOf(control), topic) << name;
            }
            // F1 itself, on the focused button: its pop-up.
            auto* cancel = dialog.findChild<QAbstractButton*>(QStringLiteral("Button1"));
            cancel->setFocus();
            QTest::keyClick(cancel, Qt::Key_F1);
            ASSERT_NE(help.Popup(), nullptr);
            EXPECT_EQ(help.Popup()->Text(), help::PopupText(*help.Topics().Find(1261)));
            // The pop-up is closed before the Help button is clicked, so that the click reaches
            // the dialog and not an open pop-up.
            help.Popup()->close();
            auto* helpButton = dialog.findChild<QAbstractButton*>(QStringLiteral("Button2"));
            ASSERT_TRUE(helpButton->isEnabled());
            QTest::mouseClick(helpButton, Qt::LeftButton);
            ASSERT_NE(help.Window(), nullptr);
            EXPECT_EQ(help.Window()->CurrentTopic(), d.helpTopic);
            EXPECT_TRUE(dialog.isVisible()) << "Help leaves the dialog open";
            dialog.reject();
        });
        d.open(session);
        // The expectations sit inside the step, so a dialog that never opened would otherwise pass
        // unnoticed.
        EXPECT_TRUE(modals.Done());
        // The step closes the dialog but not the help window it opened, so help is shut down here
        // before the next round builds a new system.
        help::Quit();
    }
}

}  // namespace
}  // namespace vestora
