/*
 * Checks the window shown at a recheck stop: its texts must follow from the stop handed to
 * CurrentStateFor, and it must stand next to the exercise window without covering it. Each test
 * builds the window from a hand-written stop, so no session or account is involved.
 */
#include "windows/current_state.h"

#include "support/form_driver.h"

#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

namespace vestora {
namespace {

QString Text(const QWidget& w, const char* name) { return w.findChild<QLabel*>(name)->text(); }

TEST(CurrentState, ShowsWhatTheCoreSaysForEachStop) {
    // In a stop the vested count comes before the exercised one. 750 against 700 leaves options
    // over and only asks; 750 against 750 leaves none and is already a discrepancy.
    struct Case {
        const char* name;
        RecheckStop stop;
        const char* title;
        const char* discrepancy;
        const char* vested;
        const char* exercised;
    } cases[] = {
        {"more vested than exercised", {1, 750, 700}, "Adjust This Transaction?", "Do you need to adjust this transaction?",
         "", ""},
        {"as many vested as exercised", {1, 750, 750}, "Adjust This Transaction",
         "This transaction now shows a discrepancy which you must fix.", "750", "750"},
        {"fewer vested", {1, 250, 750}, "Adjust This Transaction",
         "This transaction now shows a discrepancy which you must fix.", "250", "750"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog owner;
        windows::CurrentState state(CurrentStateFor(c.stop), &owner);
        EXPECT_EQ(state.windowTitle(), c.title);
        EXPECT_EQ(Text(state, "DiscrepLabel"), c.discrepancy);
        EXPECT_EQ(Text(state, "SharesVested"), c.vested);
        EXPECT_EQ(Text(state, "OptExer"), c.exercised);
        // The captions go with the counts: a case without numbers must not leave a caption
        // standing alone.
        const bool numbers = *c.vested != 0;
        EXPECT_EQ(Text(state, "SharesVestedLabel"), numbers ? "Options currently vested:" : "");
        EXPECT_EQ(Text(state, "OptExerLabel"), numbers ? "&Options exercised in this transaction:" : "");
        // It has a parent, yet must remain a top-level window instead of being drawn inside it.
        EXPECT_TRUE(state.isWindow());
    }
}

TEST(CurrentState, StandsBesideTheExerciseWindow) {
    QDialog exercise;
    exercise.resize(300, 200);
    exercise.move(100, 100);
    // Shown first, because a hidden window's frame is not known yet.
    testing::ShowActive(exercise);
    windows::CurrentState state(CurrentStateFor({1, 10, 10}), &exercise);
    state.PlaceBeside(exercise);
    state.show();
    EXPECT_FALSE(state.frameGeometry().intersects(exercise.frameGeometry()));
    EXPECT_EQ(state.frameGeometry().top(), exercise.frameGeometry().top());
}

}  // namespace
}  // namespace vestora
