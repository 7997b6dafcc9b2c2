/*
 * Drives the help feature through its free functions and through the widgets a user would touch,
 * which are looked up by object name. The topic tests read a TopicLibrary directly. The others
 * first create a HelpSystem, because ShowTopic, ShowPopup and Quit take no such argument and work
 * on the one now alive; the outcome is then read back from help.Window() and help.Popup(). Topic
 * numbers and some titles are written out here, so renumbering or renaming those topics in
 * data/help means changing the tests too.
 */
#include "help/help.h"
#include "help/help_popup.h"
#include "help/help_system.h"
#include "help/help_window.h"
#include "help/topic_library.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace vestora::help {
namespace {

// ---- The topics ----------------------------------------------------------------------

TEST(HelpTopics, EveryLinkNamesAWrittenTopic) {
    const TopicLibrary topics;
    // Captures a link's target up to the closing parenthesis: "[x](topic:605)" yields "topic:605",
    // which LinkedTopic turns into a number.
    static const QRegularExpression link(QStringLiteral("\\]\\((topic:[^)]*)\\)"));
    for (int number : topics.Numbers()) {
        const QString& text = topics.Find(number)->Markdown;
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            const int linked = LinkedTopic(target);
            EXPECT_NE(topics.Find(linked), nullptr) << number << " links to " << target.toStdString();
        }
    }
}

// Compares the default library with one read from the source folder, so a topic file that was
// added but not built in shows up as a difference.
TEST(HelpTopics, EveryFileIsBuiltInWithATitle) {
    const TopicLibrary built;
    const TopicLibrary written(QStringLiteral(VESTORA_SOURCE_DIR "/data/help"));
    EXPECT_EQ(built.Numbers(), written.Numbers());
    const QDir folder(QStringLiteral(VESTORA_SOURCE_DIR "/data/help"));
    // A file that both libraries skip would leave the two lists equal, so the plain count of files
    // is compared as well.
    EXPECT_EQ(folder.entryList(QDir::Files).size(), written.Numbers().size()) << "a file is named NNNN-subject.md";
    for (int number : built.Numbers()) {
        const HelpTopic* topic = built.Find(number);
        EXPECT_TRUE(topic->Markdown.startsWith(QStringLiteral("# "))) << number;
    }
}

// The list comes to 31 topics: 3, 700, 601 to 619 and 1606 to 1615. The contents topic, 3, need
// not link to itself.
TEST(HelpTopics, TheFullTopicsAreAllThereAndTheContentsLinksEach) {
    const TopicLibrary topics;
    QList<int> full = {3, 700};
    for (int n = 601; n <= 619; ++n) full.append(n);
    for (int n = 1606; n <= 1615; ++n) full.append(n);
    const QString& contents = topics.Find(3)->Markdown;
    for (int number : full) {
        ASSERT_NE(topics.Find(number), nullptr) << number;
        EXPECT_TRUE(IsFullTopic(number));
        if (number != 3) {
            // The parentheses are part of the search, so a link to 6010 cannot pass for one to
            // 601.
            EXPECT_TRUE(contents.contains(QStringLiteral("(topic:%1)").arg(number))) << "contents lacks " << number;
        }
    }
    // Both of these are shown as pop-ups in the F1 tests below. 1600 lies in the same hundred as
    // 1606 to 1615, so the hundred alone does not make a topic full.
    EXPECT_FALSE(IsFullTopic(1258));
    EXPECT_FALSE(IsFullTopic(1600));
}

// ---- The help window -----------------------------------------------------------------

template <typename T>
T* Find(QWidget* window, const char* name) {
    // findChild matches type and name, so a widget of another class under the same name also gives
    // null. EXPECT is used because ASSERT returns without a value and cannot stand in a function
    // that returns one; the caller therefore still receives the null.
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// topLevelWidgets also lists hidden widgets, hence the visibility check.
bool AnyMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
    return false;
}

TEST(HelpSystem, TheProgramsHelpIsReachableWhileItLives) {
    // Holds as long as no earlier test has left a HelpSystem alive. The inner scope then shows
    // that construction registers the object and destruction takes it back.
    EXPECT_EQ(HelpSystem::OfApplication(), nullptr);
    {
        HelpSystem help;
        EXPECT_EQ(HelpSystem::OfApplication(), &help);
    }
    EXPECT_EQ(HelpSystem::OfApplication(), nullptr);
    ShowTopic(3);  // no help: nothing happens
    Quit();
}

TEST(HelpWindow, OpensBesideTheWindowItHelpsWithOnItsScreenTitledOnce) {
    HelpSystem help;
    QWidget owner;
    // The owner is kept small and near a corner so that there is room beside it; with an owner
    // filling the screen, the help window could not be both on the screen and clear of it.
    owner.resize(300, 200);
    owner.move(20, 40);
    owner.show();
    QApplication::setActiveWindow(&owner);
    // ShowTopic is not told which window it helps with, so the owner has to be the active one
    // before the call.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    ShowTopic(3);
    HelpWindow* window = help.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vestora Help: Contents"));
    const QRect area = owner.screen()->availableGeometry();
    const QRect placed = window->frameGeometry();
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y();
    EXPECT_FALSE(placed.intersects(owner.frameGeometry())) << "over the window it helps with";
    // Centres are whole pixels, so odd heights can shift them slightly; two pixels of slack absorb
    // that.
    EXPECT_NEAR(placed.center().y(), area.center().y(), 2);
    // The second title must replace the first, with the "Vestora Help: " prefix still there once.
    ShowTopic(611);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vestora Help: Starting Out"));
}

TEST(HelpWindow, OpeningATopicReusesAndRaisesTheWindow) {
    HelpSystem help;
    ShowTopic(611);
    HelpWindow* window = help.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Vestora Help")));
    // With this attribute off, an open help window does not count when Qt decides whether the last
    // window has closed.
    EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(window->CurrentTopic(), 611);
    // Hiding keeps the window and its history: the next ShowTopic brings back the same object, and
    // Back still finds 611 behind 613.
    window->hide();
    ShowTopic(613);
    EXPECT_EQ(help.Window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->CurrentTopic(), 613);
    auto* text = Find<QTextBrowser>(window, "HelpText");
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("estimate"), Qt::CaseInsensitive));

    QTest::mouseClick(Find<QPushButton>(window, "HelpBack"), Qt::LeftButton);
    EXPECT_EQ(window->CurrentTopic(), 611);
    // 611 was the first topic opened, so one step back uses up the history and the button goes
    // grey.
    EXPECT_FALSE(Find<QPushButton>(window, "HelpBack")->isEnabled());
    QTest::mouseClick(Find<QPushButton>(window, "HelpHome"), Qt::LeftButton);
    EXPECT_EQ(window->CurrentTopic(), 3);
    // Escape hides the window and a later ShowTopic can show it again, whereas Quit lets go of it,
    // so that Window() is null at once.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    ShowTopic(611);
    EXPECT_TRUE(window->isVisible());
    Quit();
    EXPECT_EQ(help.Window(), nullptr);
}

TEST(HelpWindow, LinksContentsAndSearchOpenTopics) {
    HelpSystem help;
    ShowTopic(3);
    HelpWindow* window = help.Window();
    auto* text = Find<QTextBrowser>(window, "HelpText");
    // Emitting the signal stands in for a click, which would need the link's position in the
    // laid-out text. The contents list below is driven the same way.
    emit text->anchorClicked(QUrl(QStringLiteral("topic:605")));
    EXPECT_EQ(window->CurrentTopic(), 605);

    auto* list = Find<QListWidget>(window, "HelpContents");
    EXPECT_EQ(list->count(), help.Topics().Contents().size());
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(window->CurrentTopic(), 3);

    auto* search = Find<QLineEdit>(window, "HelpSearch");
    // The words are not matched as a phrase: each topic listed must contain both, anywhere in its
    // text and in either case.
    QTest::keyClicks(search, QStringLiteral("withholding broker"));
    ASSERT_GT(list->count(), 0);
    for (int row = 0; row < list->count(); ++row) {
        // A row carries its topic number under Qt::UserRole; the visible text is not used to find
        // the topic.
        const HelpTopic* topic = help.Topics().Find(list->item(row)->data(Qt::UserRole).toInt());
        ASSERT_NE(topic, nullptr);
        EXPECT_TRUE(topic->PlainText.contains(QStringLiteral("withholding"), Qt::CaseInsensitive));
        EXPECT_TRUE(topic->PlainText.contains(QStringLiteral("broker"), Qt::CaseInsensitive));
    }
    search->clear();
    QTest::keyClicks(search, QStringLiteral("zzqqxx"));
    // A search without hits leaves a single row with no flags, so it can be neither selected nor
    // activated like a topic. Clearing the box brings the full contents back.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
    search->clear();
    EXPECT_EQ(list->count(), help.Topics().Contents().size());
}

TEST(HelpWindow, AMissingTopicIsSaidInTheWindow) {
    HelpSystem help;
    ShowTopic(4321);
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_TRUE(Find<QTextBrowser>(help.Window(), "HelpText")
                    ->toPlainText()
                    .contains(QStringLiteral("There is no help topic number 4321")));
    EXPECT_FALSE(AnyMessageBox());
    QWidget control;
    control.show();
    // A pop-up asked for with an unknown number falls back to the help window, which names the
    // number there.
    ShowPopup(4322, &control);
    EXPECT_EQ(help.Popup(), nullptr);
    EXPECT_TRUE(Find<QTextBrowser>(help.Window(), "HelpText")->toPlainText().contains(QStringLiteral("4322")));
    EXPECT_FALSE(AnyMessageBox());
}

// The home topic is set once before the window exists and once while it is open, so the window
// must not merely remember the value it was built with.
TEST(HelpWindow, SetContentsMakesTheTopicHome) {
    HelpSystem help;
    SetContents(700);
    ShowTopic(611);
    QTest::mouseClick(Find<QPushButton>(help.Window(), "HelpHome"), Qt::LeftButton);
    EXPECT_EQ(help.Window()->CurrentTopic(), 700);
    SetContents(3);
    QTest::mouseClick(Find<QPushButton>(help.Window(), "HelpHome"), Qt::LeftButton);
    EXPECT_EQ(help.Window()->CurrentTopic(), 3);
}

struct ClickUnderDialog {
    // Starts as true so that a click that was never made counts as a failure.
    bool blocked = true;
    int shown = 0;  // the topic shown after the click
};

// Opens a modal dialog over a main window, runs first while it is open, then
// clicks the help window's Back button through the window system, where a
// window that the dialog blocks drops the click.
ClickUnderDialog ClickBackUnderADialog(HelpSystem& help, const std::function<void()>& first) {
    QMainWindow main;
    main.show();
    if (help.Window()) help.Window()->Present();
    QDialog dialog(&main);
    ClickUnderDialog result;
    // exec() does not return until the dialog ends, so the steps are queued first. The timer fires
    // inside the dialog's own loop, when it is already modal, and the captured locals are still
    // alive then.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        first();
        HelpWindow* window = help.Window();
        QPushButton* back = Find<QPushButton>(window, "HelpBack");
        QSignalSpy clicked(back, &QPushButton::clicked);
        // The click goes to the native window, so the button's centre has to be given in window
        // coordinates.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, back->mapTo(window, back->rect().center()));
        result.blocked = clicked.isEmpty();
        result.shown = window->CurrentTopic();
        // Ends exec(); without it the helper would not return.
        dialog.reject();
    });
    dialog.exec();
    return result;
}

TEST(HelpWindow, IsUsableUnderAModalDialog) {
    HelpSystem help;
    ShowTopic(611);  // open before the dialog
    // 606 is opened on top of 611, so a click that gets through goes back to 611, while a dropped
    // one leaves 606 showing.
    const ClickUnderDialog click = ClickBackUnderADialog(help, [] { ShowTopic(606); });  // the dialog's Help button
    EXPECT_FALSE(click.blocked);
    EXPECT_EQ(click.shown, 611);
}

TEST(HelpWindow, AlreadyOpenItStaysUsableWhenADialogOpens) {
    HelpSystem help;
    ShowTopic(611);
    // A second topic gives Back somewhere to go; on the first topic the button is disabled and the
    // click would prove nothing.
    ShowTopic(612);
    const ClickUnderDialog click = ClickBackUnderADialog(help, [] {});
    EXPECT_FALSE(click.blocked);
    EXPECT_EQ(click.shown, 611);
}

TEST(HelpWindow, NeverKeepsTheProgramAlive) {
    // Windows left visible by earlier tests would keep the loop running after the main window
    // closes.
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    HelpSystem help;
    // On the heap because WA_DeleteOnClose makes the window delete itself when it closes.
    auto* main = new QMainWindow;
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
    ShowTopic(3);
    ASSERT_TRUE(help.Window()->isVisible());
    // The program's loop ends when the main window closes, the help window still open.
    QTimer::singleShot(0, main, &QWidget::close);
    // Turns a hang into a failure: if the loop is still running after five seconds, exec() returns
    // 2 instead of the expected 0.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QApplication::exec(), 0) << "the help window kept the program alive";
}

// ---- F1 and the pop-ups ------------------------------------------------------------

struct F1Window {
    // Declared first because the initialisers below take its address as parent; it then owns the
    // boxes and buttons and deletes them.
    QDialog window;
    QLineEdit* price = new QLineEdit(&window);
    QLineEdit* date = new QLineEdit(&window);
    QPushButton* plain = new QPushButton(QStringLiteral("No topic"), &window);
    QButtonGroup buttons;

    F1Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(price);
        layout->addWidget(date);
        layout->addWidget(plain);
        // The ids matter: SetButtonTopics receives just the group, and the button with id 2 is
        // expected to end up with topic 1262.
        for (int id : {0, 1, 2}) {
            auto* button = new QPushButton(QStringLiteral("Button%1").arg(id), &window);
            layout->addWidget(button);
            buttons.addButton(button, id);
        }
        // Gives the tests three cases: price opens a pop-up, date opens the help window, and plain
        // has no topic.
        SetTopic(price, 1258);
        SetTopic(date, 1606, Opens::Window);
        SetButtonTopics(buttons);
        InstallF1(&window);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect in an active window, so the tests must not call setFocus
        // before this wait is over.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // F1 in the price box; the pop-up it shows.
    QPointer<HelpPopup> F1OnPrice(const HelpSystem& help) {
        price->setFocus();
        QTest::keyClick(price, Qt::Key_F1);
        return help.Popup();
    }
};

// A closed pop-up may be hidden and still waiting for deletion, or already deleted, which turns
// the QPointer null. Both count as closed.
bool Closed(const QPointer<HelpPopup>& popup) { return !popup || !popup->isVisible(); }

TEST(F1, ShowsTheFocusedControlsTopicBesideIt) {
    HelpSystem help;
    F1Window w;
    w.price->setFocus();
    QTest::keyClick(w.price, Qt::Key_F1);
    HelpPopup* popup = help.Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(popup->Text(), PopupText(*help.Topics().Find(1258)));
    // Mapped to screen coordinates, the same ones frameGeometry() uses for the pop-up.
    const QRect control(w.price->mapToGlobal(QPoint(0, 0)), w.price->size());
    const QRect beside = popup->frameGeometry();
    // Right of, below or above the control will do. QRect::right() is the last pixel inside: a box
    // at x 10 and 100 wide gives 109, so a pop-up starting at 109 passes.
    EXPECT_TRUE(beside.left() >= control.right() || beside.top() >= control.bottom() ||
                beside.bottom() <= control.top())
        << "the pop-up covers the control";
    EXPECT_EQ(QApplication::focusWidget(), w.price) << "the control keeps the focus";
    EXPECT_EQ(help.Window(), nullptr);
    // A screen reader hears the pop-up as shown, without its Markdown.
    ASSERT_TRUE(popup->Text().contains(QStringLiteral("**")) || popup->Text().contains(QStringLiteral("](topic:")));
    // The assertion above makes sure the raw text has markup to remove, or this loop would pass
    // without proving anything. The casts give the list one element type.
    for (QObject* part : {static_cast<QObject*>(popup), static_cast<QObject*>(popup->findChild<QLabel*>())}) {
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(part);
        const QString said = heard->text(QAccessible::Name) + heard->text(QAccessible::Description);
        EXPECT_FALSE(said.contains(QStringLiteral("**")) || said.contains(QStringLiteral("](topic:")))
            << said.toStdString();
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(popup->findChild<QLabel*>())
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("Price box")));
}

TEST(F1, TopicsOfButtonsAndWindowTopics) {
    HelpSystem help;
    F1Window w;
    EXPECT_EQ(TopicOf(w.buttons.button(2)), 1262);
    // Zero stands for no topic, and F1 on such a control opens no pop-up.
    EXPECT_EQ(TopicOf(w.plain), 0);
    QTest::keyClick(w.plain, Qt::Key_F1);
    EXPECT_EQ(help.Popup(), nullptr);
    QTest::keyClick(w.date, Qt::Key_F1);
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_EQ(help.Window()->CurrentTopic(), 1606);
    EXPECT_EQ(help.Popup(), nullptr);
}

TEST(F1, AKeyClosesThePopupAndGoesNoFurther) {
    HelpSystem help;
    F1Window w;
    // QDialog turns Escape into a rejection, so the spy tells whether the key got past the pop-up:
    // none after the first press, one after the second.
    QSignalSpy rejected(&w.window, &QDialog::rejected);
    QPointer<HelpPopup> popup = w.F1OnPrice(help);
    ASSERT_TRUE(popup);
    QTest::keyClick(w.price, Qt::Key_Escape);
    EXPECT_TRUE(Closed(popup));
    EXPECT_TRUE(rejected.isEmpty()) << "Escape closed the pop-up only";
    EXPECT_TRUE(w.window.isVisible());
    QTest::keyClick(w.price, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1) << "without a pop-up Escape reaches the dialog";
}

TEST(F1, AClickOrAFocusChangeClosesThePopup) {
    HelpSystem help;
    F1Window w;
    QPointer<HelpPopup> popup = w.F1OnPrice(help);
    ASSERT_TRUE(popup);
    QTest::mouseClick(w.plain, Qt::LeftButton);
    EXPECT_TRUE(Closed(popup));

    popup = w.F1OnPrice(help);
    ASSERT_TRUE(popup);
    // Moves the focus without a key or a click, so the focus change alone has to close the pop-up.
    w.date->setFocus();
    EXPECT_TRUE(Closed(popup));
}

TEST(F1, ALinkInThePopupOpensItsTopic) {
    HelpSystem help;
    F1Window w;
    QPointer<HelpPopup> popup = w.F1OnPrice(help);
    ASSERT_TRUE(popup);
    auto* label = popup->findChild<QLabel*>(QStringLiteral("HelpPopupText"));
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));  // not on a link: closes once the click is over
    // Runs the queued events, as the pop-up is still open when mouseClick returns.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Closed(popup));

    popup = w.F1OnPrice(help);
    ASSERT_TRUE(popup);
    emit popup->findChild<QLabel*>(QStringLiteral("HelpPopupText"))->linkActivated(QStringLiteral("topic:3"));
    EXPECT_TRUE(Closed(popup));
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_EQ(help.Window()->CurrentTopic(), 3);
}

TEST(F1, TaskStatementsOpenTheirTopics) {
    HelpSystem help;
    QListWidget list;
    list.show();
    // The topic is 1600 plus the number given: 6 leads to 1606 and 15 to 1615, the two ends of the
    // full topics, which open in the window. 0 and 16 fall outside and open as pop-ups.
    ShowTaskStatementHelp(0, &list);
    ASSERT_NE(help.Popup(), nullptr);
    EXPECT_EQ(help.Popup()->Text(), PopupText(*help.Topics().Find(1600)));
    EXPECT_EQ(help.Window(), nullptr);
    ShowTaskStatementHelp(6, &list);
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_EQ(help.Window()->CurrentTopic(), 1606);
    ShowTaskStatementHelp(15, &list);
    EXPECT_EQ(help.Window()->CurrentTopic(), 1615);
    ShowTaskStatementHelp(16, &list);
    ASSERT_NE(help.Popup(), nullptr);
    EXPECT_EQ(help.Popup()->Text(), PopupText(*help.Topics().Find(1616)));
}

TEST(F1, AFullTopicAsAPopupShowsItsOpeningAndALinkToTheRest) {
    const TopicLibrary topics;
    const HelpTopic* growth = topics.Find(607);
    ASSERT_NE(growth, nullptr);
    const QString popup = PopupText(*growth);
    EXPECT_TRUE(popup.startsWith(QStringLiteral("**Growth Rate**")));
    EXPECT_TRUE(popup.contains(QStringLiteral("(topic:607)")));
    // The pop-up stops before the first section heading and ends up shorter than the topic, with a
    // link to 607 for the rest.
    EXPECT_FALSE(popup.contains(QStringLiteral("## ")));
    EXPECT_LT(popup.size(), growth->Markdown.size());
    const HelpTopic* price = topics.Find(1258);
    // A short topic is kept whole except for its heading: section() from 1 drops the first line,
    // so "# Price box" gives way to the bold title and the remaining lines follow unchanged.
    EXPECT_EQ(PopupText(*price), QStringLiteral("**Price box**\n") + price->Markdown.section(QLatin1Char('\n'), 1));
}

TEST(F1, F1WhileAPopupShowsReplacesIt) {
    HelpSystem help;
    F1Window w;
    QPointer<HelpPopup> first = w.F1OnPrice(help);
    ASSERT_TRUE(first);
    QPointer<HelpPopup> second = w.F1OnPrice(help);
    ASSERT_TRUE(second);
    // If the first pop-up is already deleted its pointer reads as null, which also differs from
    // the second.
    EXPECT_NE(first, second);
    EXPECT_TRUE(Closed(first));
    EXPECT_TRUE(second->isVisible());
    ShowPopup(1262, w.buttons.button(2));
    EXPECT_TRUE(Closed(second));
    ASSERT_NE(help.Popup(), nullptr);
    EXPECT_EQ(help.Popup()->Text(), PopupText(*help.Topics().Find(1262)));
    Quit();
    // Deferred deletions wait for an event loop, and none is running here, so they are delivered
    // by hand before Popup() is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(help.Popup(), nullptr);
}

}  // namespace
}  // namespace vestora::help
