// OptMain offscreen, with its real widgets and the scripted prompt. Every
// figure it shows is checked against the core's own calculation for the same
// inputs.
// The calculations first: Qt's "slots" keyword would clash with their fields.
#include "calc/returns.h"
#include "calc/vesting.h"

#include "windows/opt_main.h"

#include "app/startup.h"
#include "forms/main_figures.h"
#include "forms/opt_main.h"
#include "help/help_popup.h"
#include "help/help_system.h"
#include "model/captions.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_io.h"
#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/map_settings.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "widgets/price_box.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::MapSettings;
using testing::Money;
using testing::TaxRates;

using testing::MapSettings;

// Two grants (one with an ampersand), a tax record with or without estimated
// rates and a broker, seen on 06/01/1996 with "today" the same day.
AccountBuilder TwoGrants(bool estimates) {
    // Grants are numbered from 1 in the order they are added, so later tests select the R&D bonus
    // as grant 1 and the other as grant 2; 0 selects none.
    AccountBuilder b;
    b.Grant({.Description = "R&D bonus", .GrantDate = Date(1, 15, 1993),
             .FinalExerciseDate = Date(1, 15, 2003), .Quantity = 1000, .OptionPrice = 10});
    // The byte 0x80 is the euro sign in the Windows-1252 character set, and the grant line is
    // expected to show it as U+20AC. The space after it also ends the hex escape, which would
    // otherwise swallow following hex digits.
    b.Grant({.Description = "Hire \x80 grant", .GrantDate = Date(3, 1, 1994),
             .FinalExerciseDate = Date(3, 1, 2004), .Quantity = 400, .OptionPrice = 4,
             .InitialPercent = 0.5f, .InitialWait = 6});
    // FedEstimated keeps its default unless estimates are asked for. That one rate decides whether
    // the account ends up with HasEstimates and the window with its additional tax row.
    TaxRates rates{.FedWithheld = 28, .StateWithheld = 5};
    if (estimates) rates.FedEstimated = 31;
    b.Tax(Date(1, 1, 1994), rates);
    b.Broker(Date(1, 1, 1994), 25, 0.02f);
    // -1 selects all grants together; CoreFor turns it into the range 1 to GrantCount.
    b.selection.Grant = -1;
    b.selection.Date = Date(6, 1, 1996);
    return b;
}

// Gives each test a fresh session with a shown and active window but no account. Tests that need
// one call OpenInMemory, act on the widgets by object name and then compare the labels with
// CoreFor. Prompts go to the scripted prompt, so a test that expects a message must queue its
// answer before the action that raises it.
struct OptMainFixture : ::testing::Test {
    OptMainFixture() : session(prompt) {
        // Set before Load, because a session without a selected date makes the window show today's
        // date.
        session.SetToday(Date(6, 1, 1996));
        // Work files of its own, so that no left-over one elsewhere is offered.
        session.work.WorkFileDir = workDir.path().string();
        // The window takes references to objects declared above it in the fixture, so it is built
        // last and goes first.
        window = std::make_unique<windows::OptMain>(session, settings, commands);
        window->Load();
        window->show();
        // The tests below send keys and check hasFocus(), and Qt gives a widget the focus only in
        // an active window. Showing the window alone doesn't ensure that.
        QApplication::setActiveWindow(window.get());
        // EXPECT rather than ASSERT: the fatal form contains a return with a value, which a
        // constructor can't have.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~OptMainFixture() override {
        // The window goes before the script is checked, so a prompt raised while it is destroyed
        // still counts. After a test that has already reset the window this does nothing.
        window.reset();
        EXPECT_TRUE(prompt.ScriptDone());
    }

    // Escape closes an open menu; the window is active again afterwards.
    void CloseMenu(const char* name) {
        // Tests that open a menu must call this before sending more keys, since an open popup menu
        // grabs the keyboard from the window.
        QMenu* menu = Find<QMenu>(name);
        QTest::keyClick(menu, Qt::Key_Escape);
        // Covers the case where Escape left the menu open, for instance because it closed a
        // submenu first.
        if (menu->isVisible()) menu->close();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Puts a built account into the session without reading a file. The builder comes by value, so
    // a test may pass a temporary or keep its own for later changes.
    void OpenInMemory(AccountBuilder built) {
        session.account = std::move(built.account);
        session.selection = built.selection;
        // The session must hold the account and the selection by now: ShowStatus(2) fills the
        // labels from them, and the calculation behind it can already raise a prompt.
        window->EnableAccountCommands();
        window->ShowStatus(2);
    }

    // Searches the window's whole object tree, so it finds actions and menus as well as widgets. A
    // wrong name or type is recorded as a failure and still yields null, because a function that
    // returns a value can't use ASSERT.
    template <typename T = QWidget>
    T* Find(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString TextOf(const char* name) { return Find<QLabel>(name)->text(); }
    widgets::PriceBox* Price() { return Find<widgets::PriceBox>("CurrPrice"); }

    // What the core gives for the window's selection at its date and price.
    struct CoreFigures {
        // Kept as display text, so a comparison covers the formatting as well as the amount.
        // addTax is empty when the account has no estimates.
        QString count, gross, withholding, addTax, net;
    };
    // The account comes by value, so the calculations run on a copy and the check leaves the
    // session's own account as the window left it.
    CoreFigures CoreFor(Account account, const Selection& sel) {
        // With two grants, selection -1 gives the range 1 to 2 and selection 2 gives 2 to 2.
        // Selection 0 has no meaningful range here, so the test without a grant compares with
        // fixed texts instead.
        const int first = sel.Grant == -1 ? 1 : sel.Grant;
        const int last = sel.Grant == -1 ? account.GrantCount() : sel.Grant;
        const std::int32_t count = ExercisableShares(account, first, last, sel.Date);
        // HasEstimates is read below, after both calculations have run on this same copy for the
        // selected date.
        const Returns r = RefreshReturns(account, first, last, sel.Price, sel.Date);
        auto text = [](Currency c) { return QString::fromStdString(FormatAmount(c)); };
        return {QString::number(count), text(r.GrossReturn), text(r.TotalWithholding),
                account.HasEstimates ? text(r.AdditionalTax) : QString(), text(r.NetReturn)};
    }
    // Uses the session's selection as it is at the moment of the call. A test that changes the
    // selection must therefore let the window refresh first, or the labels still show the earlier
    // state. The price box isn't compared.
    void ExpectCoreFigures() {
        const CoreFigures expected = CoreFor(session.account, session.selection);
        EXPECT_EQ(TextOf("NumExercisable"), expected.count);
        EXPECT_EQ(TextOf("GrossReturn"), expected.gross);
        EXPECT_EQ(TextOf("TotalWith"), expected.withholding);
        EXPECT_EQ(TextOf("AddTax"), expected.addTax);
        EXPECT_EQ(TextOf("NetReturn"), expected.net);
    }

    // Members are destroyed in reverse order. The prompt is declared before the session that is
    // constructed with it, and the work directory comes first so that it is removed after the
    // session has gone.
    testing::TempDir workDir;
    testing::ScriptedPrompt prompt;
    Session session;
    // The settings stay in memory, where a test can read back what a command wrote.
    MapSettings settings;
    // The program's commands, which outlive the window.
    app::MainCommands commands{session};
    // Held by pointer so that it can be created after the session is prepared and destroyed in the
    // middle of a test.
    std::unique_ptr<windows::OptMain> window;
};

TEST_F(OptMainFixture, NamedTitledWithItsIconAndTheSeam) {
    EXPECT_EQ(window->objectName(), "OptMain");
    EXPECT_EQ(window->windowTitle(), "Vestora");
    // The cast converts to the MainView part of the window, so both sides are the same kind of
    // pointer even if that base lies at an offset inside the object.
    EXPECT_EQ(&session.view(), static_cast<MainView*>(window.get()));
    // The icon comes once the window has been painted.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Polls for up to two seconds while events are processed, since the icon isn't there straight
    // after show().
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->windowIcon().isNull(); }, 2000));
    const QIcon icon = window->windowIcon();
    // QIcon doesn't enlarge a small image: it returns a smaller pixmap than requested. An exact
    // width at 256 therefore shows that the icon can really supply that size.
    for (int size : {16, 32, 48, 256}) {
        const QPixmap pixmap = icon.pixmap(size, size);
        EXPECT_EQ(pixmap.width(), size) << "the drawing renders at every size";
    }
    window->SetWindowTitle("Vestora - SAMPLDAT.KVT");
    EXPECT_EQ(window->windowTitle(), "Vestora - SAMPLDAT.KVT");
    // No maximise button, a minimise button.
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // Destroyed here on purpose, to see what the session's view refers to once its window is gone.
    window.reset();
    // The seam no longer reaches the window: a refresh goes nowhere and
    // brings no main window back.
    EXPECT_EQ(dynamic_cast<windows::OptMain*>(&session.view()), nullptr);
    // The call must be harmless with no window behind the view; the loop after it looks for a main
    // window that the refresh might have created.
    session.view().ShowStatus(2);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "OptMain");
}

TEST_F(OptMainFixture, LoadingShowsTodayAndNoAccount) {
    // The fixture's session has no selected date yet; the window shows today.
    EXPECT_EQ(session.selection.Date, 0);
    EXPECT_EQ(Find<QGroupBox>("DateFrame")->title(), "TODAY'S DATE");
    EXPECT_EQ(TextOf("DateDisplayed"), "Saturday, 01 June 1996");
    // Without an account the count is empty, not "0". The zero is what an account with no grant
    // selected shows.
    EXPECT_EQ(TextOf("NumExercisable"), "");
    EXPECT_FALSE(Find("AddTax")->isVisible());
    EXPECT_FALSE(Find("ButtonSetDate")->isVisible());
    EXPECT_EQ(session.selection.GrowthRate, 0);
}

TEST_F(OptMainFixture, ControlsCarryTheirCaptionsAndAlignment) {
    // Estimates are included so that the additional tax row belongs to the layout being examined.
    OpenInMemory(TwoGrants(true));
    struct Row { const char* name; const char* caption; Qt::Alignment align; };
    const Qt::Alignment right = Qt::AlignRight, centre = Qt::AlignHCenter, left = Qt::AlignLeft;
    // A null caption marks a label that holds a figure. Its text depends on the calculation, so
    // just its alignment is checked here.
    const Row labels[] = {
        {"CurrPriceLabel", "Type current stock price:", right},
        {"EnterLabel", "Then press Enter.", centre},
        {"DateDisplayed", "Saturday, 01 June 1996", centre},
        {"ReturnInfoLabel", "Returns if all exercisable options sold.", left},
        {"GrossReturnLabel", "Gross Return: ", right},
        {"TotalWithLabel", "Total Withholding:\n(Tax + Broker Fees)", right},
        {"AddTaxLabel", "Est. Additional Tax:", right},
        {"NetReturnLabel", "Net Return:", right},
        {"CurrentGrantExercisable", "Now exercisable:", right},
        {"GrossReturn", nullptr, right}, {"TotalWith", nullptr, right},
        {"AddTax", nullptr, right}, {"NetReturn", nullptr, right},
    };
    for (const Row& r : labels) {
        SCOPED_TRACE(r.name);
        QLabel* label = Find<QLabel>(r.name);
        if (r.caption) {
            EXPECT_EQ(label->text(), QString::fromUtf8(r.caption));
        }
        // Tests the horizontal flag alone; a vertical alignment set beside it doesn't matter.
        EXPECT_TRUE(label->alignment() & r.align);
    }
    const std::pair<const char*, const char*> frames[] = {
        {"CurrPriceFrame", "CURRENT PRICE"}, {"DateFrame", "TODAY'S DATE"},
        {"ReturnFrame", "RETURNS"}, {"OptDisplay", "GRANT INFORMATION"}};
    for (auto [name, title] : frames) EXPECT_EQ(Find<QGroupBox>(name)->title(), title) << name;
    const std::pair<const char*, const char*> buttons[] = {
        {"ButtonWhatIf", "What-If &Analysis"}, {"ButtonOptIncl", "Set &Grants"},
        {"ButtonSetDate", "Set &Date"},        {"ButtonSetGrow", "Set Growth &Rate"},
        {"ButtonRecordPrice", "R&ecord Price"}, {"ButtonViewTax", "View Tax Info"},
        {"ButtonViewBroker", "View &Broker Info"}, {"ButtonViewGrant", "View Grant &Info"},
        {"ButtonViewGraph", "View Graph"}};
    for (auto [name, caption] : buttons) {
        QPushButton* b = Find<QPushButton>(name);
        EXPECT_EQ(b->text(), caption) << name;
        // An autoDefault button in a dialog can be pressed by Enter from another control. Enter in
        // the price box has to take the price and nothing else.
        EXPECT_FALSE(b->autoDefault()) << name;
    }
    // The buddy link ties the caption to the box; the accessibility test expects the box to be
    // announced with this caption.
    EXPECT_EQ(Find<QLabel>("CurrPriceLabel")->buddy(), Price());
}

TEST_F(OptMainFixture, TheArrangementKeepsTheDocumentedPlaces) {
    OpenInMemory(TwoGrants(true));
    // The widgets sit in different group boxes, and their own positions are relative to those
    // parents. Mapping to the window gives coordinates that can be compared with each other.
    auto rect = [this](const char* name) {
        QWidget* w = Find(name);
        return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    };
    // Price and date side by side, returns and grant information below them.
    EXPECT_LT(rect("CurrPriceFrame").right(), rect("DateFrame").left());
    EXPECT_EQ(rect("CurrPriceFrame").top(), rect("DateFrame").top());
    EXPECT_LT(rect("CurrPriceFrame").bottom(), rect("ReturnFrame").top());
    EXPECT_LT(rect("ReturnFrame").right(), rect("OptDisplay").left());
    EXPECT_LT(rect("OptDisplay").bottom(), rect("ButtonWhatIf").top());
    // The two columns of buttons under What-If, four rows each.
    const char* leftColumn[] = {"ButtonOptIncl", "ButtonSetDate", "ButtonSetGrow", "ButtonRecordPrice"};
    const char* rightColumn[] = {"ButtonViewTax", "ButtonViewBroker", "ButtonViewGrant", "ButtonViewGraph"};
    // Carries the bottom edge of the row above. It starts at the What-If button and moves down
    // after each pass, so a row that overlaps the one before it fails.
    int top = rect("ButtonWhatIf").bottom();
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(rect(leftColumn[i]).top(), top) << leftColumn[i];
        EXPECT_EQ(rect(leftColumn[i]).top(), rect(rightColumn[i]).top()) << rightColumn[i];
        EXPECT_LT(rect(leftColumn[i]).right(), rect(rightColumn[i]).left()) << rightColumn[i];
        top = rect(leftColumn[i]).bottom();
    }
    // Each figure on the line of its caption, right of it.
    const std::pair<const char*, const char*> rows[] = {{"GrossReturnLabel", "GrossReturn"},
                                                        {"TotalWithLabel", "TotalWith"},
                                                        {"AddTaxLabel", "AddTax"},
                                                        {"NetReturnLabel", "NetReturn"}};
    for (auto [caption, figure] : rows) {
        EXPECT_LT(rect(caption).right(), rect(figure).left()) << figure;
        EXPECT_EQ(rect(caption).top(), rect(figure).top()) << figure;
    }
    // Without an account the hidden buttons keep their room: the window
    // does not change its size.
    const QSize withAccount = window->size();
    window->DisableAccountCommands();
    // Qt recalculates layouts through posted events. Without this the size would be read before a
    // resize had the chance to happen.
    QApplication::processEvents();
    EXPECT_EQ(window->size(), withAccount);
}

TEST_F(OptMainFixture, TabGoesThroughTheDocumentedOrder) {
    OpenInMemory(TwoGrants(false));
    // The price box is the last name in the list, so starting from it makes the first Tab land on
    // the first name and the final one close the circle.
    Price()->setFocus(Qt::OtherFocusReason);
    // AddTax is absent because this account has no estimates and its row is hidden. The list is
    // used twice: first with real key presses, then by walking Qt's focus chain.
    const char* order[] = {"ButtonWhatIf",     "ButtonOptIncl",   "ButtonSetDate",
                           "ButtonSetGrow",    "ButtonRecordPrice", "ButtonViewTax",
                           "ButtonViewBroker", "ButtonViewGrant", "ButtonViewGraph",
                           "DateDisplayed",    "GrossReturn",     "TotalWith",
                           "NetReturn",        "CurrentGrantName", "NumExercisable",
                           "CurrPrice"};
    // Buttons whose windows are not built yet are disabled, so Tab passes them.
    for (const char* name : order) {
        QWidget* w = Find(name);
        if (!w->isEnabled()) continue;
        // The key goes to whichever widget has the focus now, so each step starts where the
        // previous one really ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    }
    // The documented order holds for the disabled ones too.
    QWidget* w = Price();
    for (const char* name : order) {
        // Steps at least once, then passes over widgets that Tab can't reach or that are hidden.
        // Disabled ones aren't passed over, which is the difference from the key presses above.
        // The chain is circular, so the walk can end at the price box again.
        do w = w->nextInFocusChain(); while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window.get()));
        EXPECT_EQ(w->objectName(), name);
    }
}

TEST_F(OptMainFixture, TheMenuTreeWithAccessKeysShortcutsAndCheckMark) {
    OpenInMemory(TwoGrants(false));
    // The shortcuts: the desktop's first, shown in the menu, then the 16-bit program's.
    struct Item { const char* name; const char* caption; const char* shortcuts = ""; };
    // An empty caption stands for a separator. An empty name means that the name isn't checked, as
    // for the submenu titles in the Transaction menu, whose menus are looked up by name further
    // down. Items without a third value must have no shortcut.
    const std::pair<const char*, std::vector<Item>> menus[] = {
        {"FileMenu", {{"FileNew", "&New", "Ctrl+N"}, {"FileOpen", "&Open...", "Ctrl+O"},
                      {"FileSave", "&Save", "Ctrl+S; Shift+F12"},
                      {"FileSaveAs", "Save &As...", "Ctrl+Shift+S; F12"}, {"FileSep1", ""},
                      {"FilePrint", "&Print to File...", "Ctrl+Shift+F12"}, {"FileSep2", ""},
                      {"FileExitProg", "E&xit", "Ctrl+Q"}}},
        {"ViewMenu", {{"ViewGrant", "&Grant Status..."}, {"ViewSummary", "&Summary Info..."},
                      {"ViewBrowse", "&Browse Transactions..."}, {"ViewGraph", "G&raph"},
                      {"ViewPlanExplorer", "&Plan Explorer..."},
                      {"ViewSep1", ""}, {"ViewSwitch", "S&witch Interfaces"},
                      {"ViewPermFace", "&Use Interface Permanently"}}},
        {"TransactMenu", {{"TransactUndo", "&Undo", "Ctrl+Z; Alt+Backspace"},
                          {"TransactRedo", "Re&do", "Ctrl+Shift+Z; Ctrl+Y; Alt+Shift+Backspace"}, {"", ""},
                          {"", "&Option Grant"}, {"", "&Exercise Option"}, {"", "&Tax Information"},
                          {"", "&Broker Information"}, {"", "&Stock Split"}, {"", "&Record Price"}}},
        {"PasswordMenu", {{"PasswordUse", "&Request File Password on Save"},
                          {"PasswordChange", "&Change File Password..."},
                          {"PasswordRemove", "&Delete File Password..."}}},
        {"HelpMenu", {{"HelpContents", "&Contents", "F1"}, {"HelpSep1", ""}, {"HelpStart", "&Starting Out"},
                      {"HelpGet", "&Getting Assistance"}, {"HelpTaxes", "About &Taxes"},
                      {"HelpWhatIf", "What-&If Analysis"}, {"HelpSep2", ""}, {"HelpLicense", "&License"},
                      {"HelpWarranty", "&Warranty"}, {"HelpSep", ""}, {"HelpAbout", "&About..."}}},
    };
    const QList<QAction*> titles = window->menuBar()->actions();
    const char* titleTexts[] = {"&File", "&View", "&Transaction", "&Password", "&Help"};
    // Fatal, as is the size check for each menu below, because the loops index the lists by
    // position.
    ASSERT_EQ(titles.size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(titles[i]->text(), titleTexts[i]);
    for (const auto& [menuName, items] : menus) {
        SCOPED_TRACE(menuName);
        const QList<QAction*> actions = Find<QMenu>(menuName)->actions();
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            QAction* a = actions[static_cast<qsizetype>(i)];
            // Tests the first character, so an empty name skips the comparison.
            if (*items[i].name) {
                EXPECT_EQ(a->objectName(), items[i].name);
            }
            if (*items[i].caption == '\0') {
                EXPECT_TRUE(a->isSeparator()) << items[i].name;
                continue;
            }
            EXPECT_EQ(a->text(), items[i].caption);
            // listToString joins the shortcuts with "; ", so one comparison checks their number
            // and their order. The first in the list is the one a menu displays.
            EXPECT_EQ(QKeySequence::listToString(a->shortcuts()), QString::fromLatin1(items[i].shortcuts))
                << items[i].name;
        }
    }
    // Each row is the name of a submenu followed by its three actions in menu order. The price
    // submenu differs from the others: it has Modify before Delete.
    const char* submenus[][4] = {
        {"TransactOpt", "TransactOptNew", "TransactOptDelete", "TransactOptModify"},
        {"TransactExer", "TransactExerAdd", "TransactExerDelete", "TransactExerModify"},
        {"TransactTax", "TransactTaxAdd", "TransactTaxDelete", "TransactTaxModify"},
        {"TransactBrkr", "TransactBrkrAdd", "TransactBrkrDelete", "TransactBrkrModify"},
        {"TransactSplit", "TransactSplitAdd", "TransactSplitDelete", "TransactSplitModify"},
        {"TransactRecordPrice", "TransactPriceAdd", "TransactPriceModify", "TransactPriceDelete"}};
    for (const auto& sub : submenus) {
        const QList<QAction*> actions = Find<QMenu>(sub[0])->actions();
        ASSERT_EQ(actions.size(), 3) << sub[0];
        // Every window of the Transaction menu is built.
        const bool built = true;
        for (int i = 0; i < 3; ++i) {
            // Shifted by one because the first entry of the row is the submenu itself.
            EXPECT_EQ(actions[i]->objectName(), sub[i + 1]);
            EXPECT_EQ(actions[i]->isEnabled(), built) << sub[i + 1];
        }
    }
    QAction* request = Find<QAction>("PasswordUse");
    EXPECT_TRUE(request->isCheckable());
    EXPECT_FALSE(request->isChecked());
    // Triggering a checkable action flips its check mark, so a second trigger would clear it
    // again.
    request->trigger();
    EXPECT_TRUE(request->isChecked());
}

TEST_F(OptMainFixture, WithoutAnAccountOnlyFileOpenExitPasswordRequestAndHelp) {
    // Runs on the fixture's window before any account is opened, then opens one in the same window
    // and checks that the commands come back.
    for (const char* name : {"ButtonWhatIf", "ButtonOptIncl", "ButtonSetDate", "ButtonSetGrow",
                             "ButtonRecordPrice", "ButtonViewTax", "ButtonViewBroker",
                             "ButtonViewGrant", "ButtonViewGraph"}) {
        // Both states are checked, since a widget can be hidden and still be enabled.
        EXPECT_FALSE(Find(name)->isVisible()) << name;
        EXPECT_FALSE(Find(name)->isEnabled()) << name;
    }
    for (const char* name : {"FileSave", "FileSaveAs", "FileSep1", "FilePrint", "PasswordChange",
                             "PasswordRemove"}) {
        EXPECT_FALSE(Find<QAction>(name)->isVisible()) << name;
        EXPECT_FALSE(Find<QAction>(name)->isEnabled()) << name;
    }
    // Whether a menu is offered in the bar depends on its menuAction. The QMenu itself isn't
    // visible while it is closed, so asking it directly would prove nothing.
    EXPECT_FALSE(Find<QMenu>("ViewMenu")->menuAction()->isVisible());
    EXPECT_FALSE(Find<QMenu>("TransactMenu")->menuAction()->isVisible());
    for (const char* name : {"FileOpen", "FileExitProg", "PasswordUse", "ViewPermFace", "HelpContents", "HelpAbout"})
        EXPECT_TRUE(Find<QAction>(name)->isEnabled()) << name;
    for (const char* menu : {"FileMenu", "PasswordMenu", "HelpMenu"})
        EXPECT_TRUE(Find<QMenu>(menu)->menuAction()->isVisible()) << menu;
    // Unlike the buttons, the price box and its two labels stay in view without an account and are
    // merely disabled.
    for (const char* name : {"CurrPrice", "CurrPriceLabel", "EnterLabel"}) {
        EXPECT_TRUE(Find(name)->isVisible()) << name;
        EXPECT_FALSE(Find(name)->isEnabled()) << name;
    }
    // Commands whose windows come later are there but do nothing.
    for (const char* name : {"ViewSummary"})
        EXPECT_FALSE(Find<QAction>(name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QAction>("FileNew")->isEnabled()) << "New makes an account";

    OpenInMemory(TwoGrants(false));
    for (const char* name : {"ButtonOptIncl", "ButtonSetDate", "ButtonSetGrow", "CurrPrice"})
        EXPECT_TRUE(Find(name)->isEnabled()) << name;
    for (const char* name : {"ButtonRecordPrice", "ButtonViewGrant", "ButtonViewTax", "ButtonViewBroker",
                             "ButtonViewGraph", "ButtonWhatIf"})
        EXPECT_TRUE(Find(name)->isEnabled()) << name;
    for (const char* name : {"TransactOptNew", "TransactPriceDelete", "ViewGrant", "ViewBrowse", "TransactTaxAdd",
                             "TransactBrkrModify", "TransactSplitDelete", "TransactExerAdd",
                             "TransactExerDelete", "TransactExerModify"})
        EXPECT_TRUE(Find<QAction>(name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QAction>("ViewPlanExplorer")->isEnabled());
    for (const char* name : {"FileSave", "FileSaveAs", "FilePrint", "PasswordChange", "PasswordRemove"})
        EXPECT_TRUE(Find<QAction>(name)->isEnabled()) << name;
    // The separator is hidden together with the save commands and must return with them.
    EXPECT_TRUE(Find<QAction>("FileSep1")->isVisible());
    EXPECT_TRUE(Find<QAction>("ViewGraph")->isEnabled());
    EXPECT_TRUE(Find<QAction>("ViewPermFace")->isEnabled());
}

TEST_F(OptMainFixture, ShortcutsFireOnlyWhileTheirItemsAreShown) {
    // The spies count the signal and don't hold it back, so whatever is connected to these actions
    // still runs.
    QSignalSpy save(Find<QAction>("FileSave"), &QAction::triggered);
    QSignalSpy saveAs(Find<QAction>("FileSaveAs"), &QAction::triggered);
    QSignalSpy print(Find<QAction>("FilePrint"), &QAction::triggered);
    // Without an account the date button is disabled, so the keys go to the window; the button is
    // used if it is enabled.
    QWidget* focus = Find("ButtonSetDate")->isEnabled() ? Find("ButtonSetDate") : window.get();
    QTest::keyClick(focus, Qt::Key_F12);
    QTest::keyClick(focus, Qt::Key_F12, Qt::ShiftModifier);
    QTest::keyClick(focus, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    // One sum for three keys: a single action firing without an account is enough to fail.
    EXPECT_EQ(save.count() + saveAs.count() + print.count(), 0);

    OpenInMemory(TwoGrants(false));
    QTest::keyClick(window.get(), Qt::Key_F12);
    QTest::keyClick(window.get(), Qt::Key_F12, Qt::ShiftModifier);
    QTest::keyClick(window.get(), Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    // F12 alone is Save As, with Shift it is Save and with Ctrl+Shift it is Print. A count of one
    // each also shows that the plain F12 item doesn't answer the modified keys.
    EXPECT_EQ(saveAs.count(), 1);
    EXPECT_EQ(save.count(), 1);
    EXPECT_EQ(print.count(), 1);
}

// Alt and a menu title's letter opens that menu, whatever has the focus; the
// controls whose caption letters the titles take are reached by Tab.
TEST_F(OptMainFixture, AltAndAMenusLetterOpensTheMenu) {
    const std::pair<Qt::Key, const char*> titles[] = {{Qt::Key_F, "FileMenu"},
                                                      {Qt::Key_V, "ViewMenu"},
                                                      {Qt::Key_T, "TransactMenu"},
                                                      {Qt::Key_P, "PasswordMenu"},
                                                      {Qt::Key_H, "HelpMenu"}};
    OpenInMemory(TwoGrants(false));
    // Three kinds of starting point: a button whose caption has an access key, an edit box that
    // receives typed characters, and a button with no access key.
    for (const char* focus : {"ButtonSetDate", "CurrPrice", "ButtonViewGraph"}) {
        for (auto [key, menu] : titles) {
            SCOPED_TRACE(std::string(focus) + " " + menu);
            // Set again for each menu, since opening and closing the previous one may have moved
            // the focus.
            Find(focus)->setFocus();
            QTest::keyClick(window.get(), key, Qt::AltModifier);
            EXPECT_TRUE(Find<QMenu>(menu)->isVisible());
            CloseMenu(menu);
        }
    }
}

// The desktop's keys beside the 16-bit program's, each firing its command.
TEST_F(OptMainFixture, TheStandardKeysFireTheirCommands) {
    OpenInMemory(TwoGrants(false));
    // FileSave and FileSaveAs appear twice, once for each of their two keys tested here.
    const std::pair<QKeyCombination, const char*> keys[] = {
        {Qt::CTRL | Qt::Key_N, "FileNew"},           {Qt::CTRL | Qt::Key_O, "FileOpen"},
        {Qt::CTRL | Qt::Key_S, "FileSave"},          {Qt::CTRL | Qt::SHIFT | Qt::Key_S, "FileSaveAs"},
        {Qt::CTRL | Qt::Key_Q, "FileExitProg"},      {Qt::SHIFT | Qt::Key_F12, "FileSave"},
        {Qt::Key_F12, "FileSaveAs"},                 {Qt::Key_F1, "HelpContents"}};
    for (auto [key, name] : keys) {
        SCOPED_TRACE(name);
        QAction* action = Find<QAction>(name);
        // Only counted: the commands themselves are tested on their own.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        // Created after the disconnect above, which drops all connections of the signal and would
        // silence the spy too. A new spy in each pass makes the expected count one, even for an
        // action listed twice.
        QSignalSpy fired(action, &QAction::triggered);
        // On a figure, which has no pop-up of its own.
        Find("GrossReturn")->setFocus();
        QTest::keyClick(window.get(), key.key(), key.keyboardModifiers());
        EXPECT_EQ(fired.count(), 1);
    }
}

// F1 on a control with a pop-up shows the pop-up, not the contents.
TEST_F(OptMainFixture, F1OnAControlShowsItsPopupBeforeTheContents) {
    // Lives for this test alone and is destroyed before the fixture's window, being a local of the
    // test body.
    help::HelpSystem help;
    OpenInMemory(TwoGrants(false));
    QSignalSpy contents(Find<QAction>("HelpContents"), &QAction::triggered);
    Find("ButtonViewGraph")->setFocus();
    QTest::keyClick(Find("ButtonViewGraph"), Qt::Key_F1);
    // The Contents action has F1 as its shortcut, so it would fire if the control's help didn't
    // take the key first.
    EXPECT_TRUE(contents.isEmpty());
    ASSERT_NE(help.Popup(), nullptr);
    // Topic 1207 is the one this button must lead to; the expected text is built from the same
    // topic table.
    EXPECT_EQ(help.Popup()->Text(), help::PopupText(*help.Topics().Find(1207)));
    // A literal fragment as well, because the comparison above takes both sides from the help
    // texts and would also pass if both were empty.
    EXPECT_TRUE(help.Popup()->Text().contains(QStringLiteral("Tab reaches")));
    EXPECT_EQ(help.Window(), nullptr);
}

TEST_F(OptMainFixture, F10OpensTheMenuBarFromTheKeyboard) {
    OpenInMemory(TwoGrants(false));
    Find("ButtonSetDate")->setFocus();
    QTest::keyClick(window.get(), Qt::Key_F10);
    // F10 has to open the first menu, not just highlight its title.
    EXPECT_TRUE(Find<QMenu>("FileMenu")->isVisible());
    CloseMenu("FileMenu");
}

TEST_F(OptMainFixture, TypingTakesDigitsColonAndStopOnly) {
    OpenInMemory(TwoGrants(false));
    Price()->clear();
    // Of these characters 1, 2, the stop, 1, 2 and 5 are kept. The letters, the minus, the comma
    // and the space are dropped one by one without disturbing the rest, which gives 12.125.
    QTest::keyClicks(Price(), "1a2-,.x1 25");
    EXPECT_EQ(Price()->text(), "12.125");
    QTest::keyClick(Price(), Qt::Key_Backspace);
    EXPECT_EQ(Price()->text(), "12.12");
}

TEST_F(OptMainFixture, EnterShowsThePriceAndTheCoreFigures) {
    OpenInMemory(TwoGrants(false));
    // A price shows at least two decimals and a third when it has one: 12.5 becomes 12.50 and
    // 12.125 stays. Three of the prices lie above both option prices, 10 and 4, and zero lies
    // below both.
    const std::pair<const char*, const char*> cases[] = {{"12.125", "12.125"}, {"12.5", "12.50"},
                                                         {"0", "0.00"}, {"31", "31.00"}};
    for (auto [typed, shown] : cases) {
        SCOPED_TRACE(typed);
        Price()->setFocus();
        // Makes the typed text replace the price left by the previous case instead of adding to
        // it.
        Price()->selectAll();
        QTest::keyClicks(Price(), typed);
        QTest::keyClick(Price(), Qt::Key_Return);
        EXPECT_EQ(Price()->text(), shown);
        // Enter takes the price without leaving the box, in contrast to Tab.
        EXPECT_TRUE(Price()->hasFocus());
        // The expected value is parsed from the typed text, not from the reformatted text in the
        // box.
        EXPECT_EQ(session.selection.Price, Currency::FromDouble(LeadingNumber(typed)));
        // A typed price is the base of the growth projection at the selected date.
        EXPECT_EQ(session.selection.BasePrice, session.selection.Price);
        EXPECT_EQ(session.selection.BasePriceDate, session.selection.Date);
        ExpectCoreFigures();
    }
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(OptMainFixture, EnterOnAnEmptyBoxRecomputesNothing) {
    OpenInMemory(TwoGrants(false));
    Price()->setFocus();
    Price()->selectAll();
    QTest::keyClicks(Price(), "20");
    // Key_Enter is the keypad key and Key_Return the main one. The price must be taken with
    // either, so this test uses both.
    QTest::keyClick(Price(), Qt::Key_Enter);
    const QString gross = TextOf("GrossReturn");
    Price()->clear();
    QTest::keyClick(Price(), Qt::Key_Return);
    // An empty box isn't read as a price of zero: the 20 stays in the selection and its figures on
    // the window, while the box remains empty.
    EXPECT_EQ(session.selection.Price, Money(20));
    EXPECT_EQ(TextOf("GrossReturn"), gross);
    EXPECT_EQ(Price()->text(), "");
}

// Keys that type no character edit the box as in any other box: Delete
// removes the character after the caret and is no refused character.
TEST_F(OptMainFixture, DeleteEditsThePriceBox) {
    OpenInMemory(TwoGrants(false));
    Price()->setFocus();
    Price()->clear();
    QTest::keyClicks(Price(), "123");
    // Puts the caret before the 1, so Delete turns 123 into 23.
    QTest::keyClick(Price(), Qt::Key_Home);
    QTest::keyClick(Price(), Qt::Key_Delete);
    EXPECT_EQ(Price()->text(), "23");
    // Some keyboards send Delete with the DEL character as its text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
    // Sent directly because the event carries a text of its own. The caret is still at the start,
    // so this Delete removes the 2 and leaves 3.
    QApplication::sendEvent(Price(), &press);
    EXPECT_EQ(Price()->text(), "3");
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(OptMainFixture, PasteAndDropKeepWhatTypingWouldTake) {
    OpenInMemory(TwoGrants(false));
    Price()->setFocus();
    Price()->clear();
    QApplication::clipboard()->setText(QStringLiteral("$1,234.5 USD"));
    // The dollar sign, the comma, the space and the letters are removed, and the rest is joined to
    // 1234.5. The paste isn't rejected as a whole because of them.
    QTest::keyClick(Price(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Price()->text(), "1234.5");
    // The same rule for any text put into the box by the person: a drop
    // goes through the same validator as a paste.
    Price()->clear();
    // QLineEdit's insert() applies the validator to the new text, so this takes the route of text
    // that arrives from outside without needing a real drag. "ab7.5c" keeps 7.5.
    Price()->insert(QStringLiteral("ab7.5c"));
    EXPECT_EQ(Price()->text(), "7.5");
    QTest::keyClick(Price(), Qt::Key_Return);
    EXPECT_EQ(session.selection.BasePrice, Money(7.5)) << "a pasted price is a typed price";
    ExpectCoreFigures();
}

TEST_F(OptMainFixture, LeavingTheBoxTakesThePrice) {
    OpenInMemory(TwoGrants(false));
    Price()->setFocus();
    Price()->clear();
    QTest::keyClicks(Price(), "25");
    // Tab moves the focus away, and that is what takes the price here; no Enter is sent.
    QTest::keyClick(Price(), Qt::Key_Tab);
    EXPECT_FALSE(Price()->hasFocus());
    EXPECT_EQ(session.selection.Price, Money(25));
    EXPECT_EQ(session.selection.BasePrice, Money(25));
    // Leaving reformats the box as Enter does, from 25 to 25.00.
    EXPECT_EQ(Price()->text(), "25.00");
    ExpectCoreFigures();
    // Leaving an empty box does nothing.
    Price()->setFocus();
    Price()->clear();
    QTest::keyClick(Price(), Qt::Key_Tab);
    // The earlier price survives and isn't written back into the empty box.
    EXPECT_EQ(session.selection.Price, Money(25));
    EXPECT_EQ(Price()->text(), "");
}

// A box that shows a rounded price (11.888 for 11.8879) and is passed through
// without typing leaves the price and every figure as they were; Enter on it
// too. Typing the same text does take it.
TEST_F(OptMainFixture, PassingThroughThePriceBoxChangesNothing) {
    AccountBuilder a = TwoGrants(true);
    // Four decimals, one more than the box displays. Reading the price back from the box would
    // turn 11.8879 into 11.888, and that is the loss this test watches for.
    a.selection.Price = Money(11.8879);
    OpenInMemory(std::move(a));
    // Fatal, because the rest proves nothing if the text shown isn't a rounded one.
    ASSERT_EQ(Price()->text(), "11.888");
    const QString gross = TextOf("GrossReturn");
    const QString net = TextOf("NetReturn");
    ExpectCoreFigures();
    Price()->setFocus();
    QTest::keyClick(Price(), Qt::Key_Tab);
    EXPECT_FALSE(Price()->hasFocus());
    Price()->setFocus();
    QTest::keyClick(Price(), Qt::Key_Return);
    EXPECT_EQ(session.selection.Price, Money(11.8879));
    EXPECT_EQ(TextOf("GrossReturn"), gross);
    EXPECT_EQ(TextOf("NetReturn"), net);
    ExpectCoreFigures();
    // Keys the box does not take (a letter with Alt that no access key
    // answers, a letter alone) leave it untouched as well.
    Price()->setFocus();
    // K is free: no menu title and no button caption uses it as its access key.
    QTest::keyClick(Price(), Qt::Key_K, Qt::AltModifier);
    QTest::keyClick(Price(), Qt::Key_X);
    EXPECT_EQ(Price()->text(), "11.888");
    QTest::keyClick(Price(), Qt::Key_Tab);
    EXPECT_EQ(session.selection.Price, Money(11.8879));
    EXPECT_EQ(TextOf("GrossReturn"), gross);
    ExpectCoreFigures();

    Price()->setFocus();
    // Ends with exactly the text that was there before. A comparison of the text before and after
    // couldn't tell this from passing through, so what counts is that the person edited the box.
    Price()->selectAll();
    QTest::keyClicks(Price(), "11.888");
    QTest::keyClick(Price(), Qt::Key_Tab);
    // Now the rounded value is the price, 11.888 instead of 11.8879, and it becomes the base price
    // as well.
    EXPECT_EQ(session.selection.Price, Money(11.888));
    EXPECT_EQ(session.selection.BasePrice, Money(11.888));
    ExpectCoreFigures();
    EXPECT_TRUE(prompt.shown.empty());
}

// An account read from a file without a priced record (only its header, or a
// grant alone) shows an empty price box; a price typed then shows as typed.
TEST_F(OptMainFixture, AnAccountWithoutAPricedRecordShowsNoPrice) {
    for (const bool grant : {false, true}) {
        SCOPED_TRACE(grant ? "a grant alone" : "the header alone");
        testing::TempDir dir;
        const std::string path = (dir.path() / "noprice.kvt").string();
        {
            // The writer has its own prompt and session in an inner scope. Both are gone before
            // the fixture's session reads the file, and the fixture's prompt records nothing from
            // the writing.
            testing::ScriptedPrompt writerPrompt;
            Session writer(writerPrompt);
            writer.SetToday(Date(6, 1, 1996));
            writer.work.WorkFileDir = dir.path().string();
            ASSERT_TRUE(NewAccount(writer));
            if (grant) {
                Transaction t;
                t.Kind = TransKind::Grant;
                // The grant date and the transaction date are set together, as the grant is
                // recorded on the day it is made.
                t.TransDate = t.GrantDate = Date(1, 15, 1993);
                t.FinalExerciseDate = Date(1, 15, 2003);
                t.Quantity = 1000;
                t.OptionPrice = Money(10);
                t.Description = "Grant";
                t.InitialPercent = 1;
                t.VestingPeriod = 12;
                // A result above zero is required here, as the rest of the case needs the grant to
                // be in the file.
                ASSERT_GT(AddTransaction(writer, t), 0);
            }
            ASSERT_TRUE(WriteAccount(writer, path));
        }
        session.work.WorkFileDir = dir.path().string();
        // Fills the account and the selection from the file, so the next two calls are the ones
        // OpenInMemory makes after filling them by hand.
        ASSERT_TRUE(ReadAccount(session, path));
        window->EnableAccountCommands();
        window->ShowStatus(2);
        EXPECT_EQ(Price()->text(), "");
        // The box is empty, yet the figures are still calculated from the price the selection
        // holds.
        ExpectCoreFigures();
        Price()->setFocus();
        // Zero is the telling case: a typed zero must show as 0.00, although the account without a
        // price showed an empty box.
        QTest::keyClicks(Price(), "0");
        QTest::keyClick(Price(), Qt::Key_Return);
        EXPECT_EQ(Price()->text(), "0.00");
    }
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(OptMainFixture, ATooLargePriceIsReportedAndTheBoxSelected) {
    OpenInMemory(TwoGrants(false));
    Price()->setFocus();
    Price()->selectAll();
    QTest::keyClicks(Price(), "20");
    QTest::keyClick(Price(), Qt::Key_Return);
    // Kept from a valid price of 20, to show later that the failed one changed nothing.
    const QString gross = TextOf("GrossReturn");
    // Queued before the key press, because the message is raised and answered while that key is
    // being handled.
    prompt.Answering(Answer::Ok);
    Price()->selectAll();
    const QString huge = QStringLiteral("9999999999999999999999999999999999");
    QTest::keyClicks(Price(), huge);
    QTest::keyClick(Price(), Qt::Key_Return);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text,
              "A value on this form is too large.\r\n"
              "You may need tax accountants and lawyers instead of a calculator.");
    EXPECT_EQ(prompt.shown[0].style, 64);
    EXPECT_TRUE(Price()->hasFocus());
    // The box holds at most thirty characters, so the selection is compared with the start of the
    // typed text. Having it selected lets the next key replace it.
    EXPECT_EQ(Price()->selectedText(), huge.left(30));
    EXPECT_EQ(TextOf("GrossReturn"), gross) << "the previous figures stay";
    EXPECT_EQ(session.selection.Price, Money(20));
}

TEST_F(OptMainFixture, TheAdditionalTaxRowShowsExactlyWithEstimates) {
    EXPECT_FALSE(Find("AddTaxLabel")->isVisible());
    OpenInMemory(TwoGrants(true));
    // Changes the session behind the window's back; the labels follow at the refresh on the next
    // line.
    session.selection.Price = Money(30);
    window->ShowStatus(2);
    EXPECT_TRUE(session.account.HasEstimates);
    EXPECT_TRUE(Find("AddTaxLabel")->isVisible());
    EXPECT_TRUE(Find("AddTax")->isVisible());
    EXPECT_TRUE(Find("AddTax")->isEnabled());
    ExpectCoreFigures();

    // The rates in force at an earlier date have no estimates.
    AccountBuilder plain = TwoGrants(false);
    plain.selection.Price = Money(30);
    // Replaces the first account in the same window, so the row has to disappear again and not
    // merely start out hidden.
    OpenInMemory(plain);
    EXPECT_FALSE(session.account.HasEstimates);
    EXPECT_FALSE(Find("AddTaxLabel")->isVisible());
    EXPECT_FALSE(Find("AddTax")->isVisible());
    ExpectCoreFigures();
}

TEST_F(OptMainFixture, DateCaptionsFollowTheSelectedDate) {
    OpenInMemory(TwoGrants(false));
    // Lets pending layout work finish, so that the geometry taken next is the settled one and a
    // later difference comes from the captions.
    QCoreApplication::processEvents();
    const QRect before = window->geometry();
    EXPECT_EQ(Find<QGroupBox>("DateFrame")->title(), "TODAY'S DATE");
    // Captions 44 and 47 belong to today's date, 45 and 46 to another date. The order is crossed:
    // the frame goes from 44 to 45, the label from 47 to 46.
    EXPECT_EQ(Find<QGroupBox>("CurrPriceFrame")->title(), QString::fromStdString(CaptionText(44)));
    EXPECT_EQ(TextOf("CurrPriceLabel"), QString::fromStdString(PlainCaption(CaptionText(47))));
    EXPECT_EQ(TextOf("DateDisplayed"), "Saturday, 01 June 1996");

    session.selection.Date = Date(12, 31, 1999);
    // Refreshes through the session's view, the way code that doesn't know the window class would
    // reach it.
    session.view().ShowStatus(2);
    EXPECT_EQ(Find<QGroupBox>("DateFrame")->title(), "SELECTED DATE");
    EXPECT_EQ(Find<QGroupBox>("CurrPriceFrame")->title(), QString::fromStdString(CaptionText(45)));
    EXPECT_EQ(TextOf("CurrPriceLabel"), QString::fromStdString(PlainCaption(CaptionText(46))));
    EXPECT_EQ(TextOf("DateDisplayed"), "Friday, 31 December 1999");
    ExpectCoreFigures();
    // The longer captions fit the window as it was: it keeps its size and place.
    QCoreApplication::processEvents();
    // Geometry covers position and size, so a window that moved to make room would fail too.
    EXPECT_EQ(window->geometry(), before);
    // Without an access key: Alt+P is the Password menu's.
    EXPECT_FALSE(TextOf("CurrPriceLabel").contains(QLatin1Char('&')));
}

TEST_F(OptMainFixture, GrantLineShowsTheDescriptionLiterally) {
    AccountBuilder account = TwoGrants(false);
    account.selection.Grant = 1;
    OpenInMemory(account);
    EXPECT_EQ(TextOf("CurrentGrantName"), "R&D bonus");
    // Plain text keeps a description that looks like markup from being interpreted.
    EXPECT_EQ(Find<QLabel>("CurrentGrantName")->textFormat(), Qt::PlainText);
    // QLabel treats an ampersand as an access key when it has a buddy. Without one, "R&D" keeps
    // its ampersand and no letter is underlined.
    EXPECT_EQ(Find<QLabel>("CurrentGrantName")->buddy(), nullptr);
    ExpectCoreFigures();
    session.selection.Grant = 2;
    window->ShowStatus(2);
    EXPECT_EQ(TextOf("CurrentGrantName"), QString::fromUtf8("Hire \u20ac grant"));
    ExpectCoreFigures();
    session.selection.Grant = -1;
    window->ShowStatus(2);
    EXPECT_EQ(TextOf("CurrentGrantName"), "All grants");
    ExpectCoreFigures();
}

TEST_F(OptMainFixture, NoGrantSelectedShowsNoFigures) {
    AccountBuilder account = TwoGrants(false);
    // Zero means no grant, unlike -1 for all of them. The price is set to show that it still
    // appears when there is nothing to calculate.
    account.selection.Grant = 0;
    account.selection.Price = Money(20);
    OpenInMemory(account);
    EXPECT_EQ(TextOf("CurrentGrantName"), "No grants to display");
    // The count is a real zero while the four amounts are left empty.
    EXPECT_EQ(TextOf("NumExercisable"), "0");
    for (const char* f : {"GrossReturn", "TotalWith", "AddTax", "NetReturn"}) EXPECT_EQ(TextOf(f), "") << f;
    EXPECT_EQ(Price()->text(), "20.00");
    // ShowStatus(1) blanks the display: the grant line, the count, the amounts and the price box,
    // even though the session still holds a price of 20.
    window->ShowStatus(1);
    for (const char* f : {"CurrentGrantName", "NumExercisable", "GrossReturn", "NetReturn"})
        EXPECT_EQ(TextOf(f), "") << f;
    EXPECT_EQ(Price()->text(), "");
}

TEST_F(OptMainFixture, AFailingCalculationIsReportedAndTheFiguresStay) {
    AccountBuilder b;
    // With both the initial wait and the vesting period at zero, the calculation for this grant
    // ends in a division by zero.
    b.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005),
             .InitialWait = 0, .VestingPeriod = 0});
    b.selection.Grant = -1;
    b.selection.Date = Date(6, 1, 1996);
    // Must precede OpenInMemory, whose refresh runs the failing calculation.
    prompt.Answering(Answer::Ok);
    OpenInMemory(b);
    // Exactly one message, even though several figures depend on the failed calculation.
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "A value on this form is causing division by zero.");
    // The label was empty before the failure and stays so; no partial result is shown.
    EXPECT_EQ(TextOf("GrossReturn"), "");
}

TEST_F(OptMainFixture, EveryControlHasAnAccessibleName) {
    OpenInMemory(TwoGrants(true));
    // Returns an empty name when Qt offers no accessible interface for the object, so that case
    // fails the comparisons instead of crashing.
    auto name = [](QObject* o) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(name(Price()), "Type current stock price:");
    EXPECT_EQ(name(Find("ButtonSetGrow")), "Set Growth Rate");
    EXPECT_EQ(name(Find("ButtonWhatIf")), "What-If Analysis");
    // The line break in the caption is read as a space.
    EXPECT_EQ(name(Find("TotalWithLabel")), "Total Withholding: (Tax + Broker Fees)");
    // A figure reads as its caption and value, and Tab reaches it.
    QLabel* gross = Find<QLabel>("GrossReturn");
    // The name joins caption and value, so a screen reader that lands on the figure says both. The
    // description holds the caption alone, without its trailing space.
    EXPECT_EQ(name(gross), "Gross Return: " + gross->text());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(gross)->text(QAccessible::Description), "Gross Return:");
    EXPECT_TRUE(gross->focusPolicy() & Qt::TabFocus);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Looks at what Tab can reach. Menus are left out here, and the next line leaves out
        // widgets without a name and Qt's internal ones, whose names start with "qt_".
        if (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QMenu*>(w)) continue;
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (qobject_cast<QLabel*>(w)) continue;  // read by their value
        EXPECT_FALSE(name(w).isEmpty()) << w->objectName().toStdString();
    }
}

TEST_F(OptMainFixture, UseInterfacePermanentlyWritesTheSettings) {
    OpenInMemory(TwoGrants(false));
    // The action runs its handler during this call, so the settings can be read on the next line.
    Find<QAction>("ViewPermFace")->trigger();
    EXPECT_EQ(settings.values["InterfaceType"], "0");
    EXPECT_EQ(settings.values["InterfaceChoice"], "2");
}

TEST_F(OptMainFixture, ExitClosesTheWindowThroughTheFileCommands) {
    OpenInMemory(TwoGrants(false));
    Find<QAction>("FileExitProg")->trigger();
    // Closing hides the window and doesn't destroy the object: the fixture still owns it and
    // deletes it afterwards.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(OptMainFixture, TheSampleAccountShowsTheCoresFigures) {
    testing::TempDir dir;
    // Work files go to a directory of this test, while the sample itself is read from the
    // program's data directory.
    session.work.WorkFileDir = dir.path().string();
    const std::string sample = (app::ProgramDataDir() + QStringLiteral("/SAMPLDAT.KVT")).toStdString();
    // Uses the real date instead of the fixture's fixed one. The figures can differ from day to
    // day, so they are compared with a fresh calculation and not with literal amounts.
    session.SetToday(ClockToday());
    ASSERT_TRUE(ReadAccount(session, sample));
    window->EnableAccountCommands();
    window->ShowStatus(2);
    EXPECT_EQ(TextOf("CurrentGrantName"), "All grants");
    EXPECT_EQ(Price()->text(), QString::fromStdString(FormatPrice(session.selection.Price)));
    ExpectCoreFigures();
    // Whether the row shows depends on the rates the sample has for its selected date, so the test
    // follows the account's flag instead of assuming a state.
    EXPECT_EQ(Find("AddTaxLabel")->isVisible(), session.account.HasEstimates);
    Price()->setFocus();
    Price()->selectAll();
    // Repeats the check with a typed price, so that the file's own price isn't the one case
    // covered.
    QTest::keyClicks(Price(), "55.5");
    QTest::keyClick(Price(), Qt::Key_Return);
    EXPECT_EQ(Price()->text(), "55.50");
    ExpectCoreFigures();
}

TEST(StartProgram, TheCommandLineIsTheArgumentsJoined) {
    // No arguments give an empty text, without a stray separator; two are joined by a single
    // space.
    EXPECT_EQ(app::CommandLineText({}), "");
    EXPECT_EQ(app::CommandLineText({QStringLiteral("-m"), QStringLiteral("A.KVT")}), "-m A.KVT");
}

}  // namespace
}  // namespace vestora
