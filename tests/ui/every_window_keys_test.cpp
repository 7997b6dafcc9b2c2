// Every window and dialog of the program, opened as the program opens it and
// walked through its real widgets: within a window no two access keys share
// a letter (menu titles and controls together), nor within a menu; and F1 on
// every control that takes the focus shows the topic that its form (or the
// window) carries as its "helpTopic" property, a topic written in data/help.
#include "app/main_commands.h"
#include "widgets/file_dialog.h"
#include "forms/file_commands.h"
#include "forms/qa_main.h"
#include "help/help.h"
#include "help/help_popup.h"
#include "help/help_system.h"
#include "help/help_window.h"
#include "help/topic_library.h"
#include "session.h"
#include "session_files.h"
#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/map_settings.h"
#include "support/work_file_fixture.h"
#include "windows/about.h"
#include "windows/brkr_info.h"
#include "windows/current_state.h"
#include "windows/date_find.h"
#include "windows/first_message.h"
#include "windows/grants_included.h"
#include "windows/graph.h"
#include "windows/logo.h"
#include "windows/opt_conditions.h"
#include "windows/opt_exercise.h"
#include "windows/opt_main.h"
#include "windows/passwd.h"
#include "windows/plan_explorer.h"
#include "windows/qa_main.h"
#include "windows/rec_price.h"
#include "windows/select_date.h"
#include "windows/set_growth.h"
#include "windows/stock_split.h"
#include "windows/summary.h"
#include "windows/tax_info.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::Date;

// ---- Access keys ---------------------------------------------------------------------

// The letter Alt takes to reach a caption ("&&" is no access key), 0 for none.
QChar AccessLetter(const QString& caption) {
    const QKeySequence key = QKeySequence::mnemonic(caption);
    if (key.isEmpty()) return QChar();
    return QChar(key[0].key()).toUpper();
}

struct KeyOwner {
    QChar letter;
    QString owner;  // the caption, as a reader of a failure sees it
};

// The access keys that Alt reaches in the window as it stands: its menu
// titles, buttons, options and check boxes, labels with a buddy, titled
// frames and tabs that are shown.
std::vector<KeyOwner> WindowKeys(QWidget& window) {
    std::vector<KeyOwner> keys;
    auto add = [&keys](const QString& caption) {
        if (const QChar letter = AccessLetter(caption); !letter.isNull()) keys.push_back({letter, caption});
    };
    auto shown = [&window](QWidget* w) { return w->isVisibleTo(&window) && w->window() == &window; };
    for (QMenuBar* bar : window.findChildren<QMenuBar*>())
        for (QAction* title : bar->actions())
            if (title->isVisible()) add(title->text());
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!shown(w)) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text());
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) add(label->text());
        else if (auto* frame = qobject_cast<QGroupBox*>(w)) add(frame->title());
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i)) add(tabs->tabText(i));
    }
    return keys;
}

// The items of each menu of the window, submenus included, each menu apart.
std::map<QString, std::vector<KeyOwner>> MenuKeys(QWidget& window) {
    std::map<QString, std::vector<KeyOwner>> menus;
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        std::vector<KeyOwner>& keys = menus[menu->title()];
        for (QAction* item : menu->actions())
            if (item->isVisible() && !item->isSeparator())
                if (const QChar letter = AccessLetter(item->text()); !letter.isNull())
                    keys.push_back({letter, item->text()});
    }
    return menus;
}

std::string Table(const std::vector<KeyOwner>& keys) {
    std::ostringstream out;
    for (const KeyOwner& k : keys) out << "  " << QString(k.letter).toStdString() << "  " << k.owner.toStdString() << "\n";
    return out.str();
}

// Fails, with the whole table, when a letter is taken twice.
void ExpectUnique(const std::string& where, const std::vector<KeyOwner>& keys) {
    std::set<QChar> seen;
    for (const KeyOwner& k : keys)
        if (!seen.insert(k.letter).second)
            ADD_FAILURE() << where << ": Alt+" << QString(k.letter).toStdString() << " is taken twice\n"
                          << Table(keys);
}

// ---- F1 --------------------------------------------------------------------------------

// Controls that answer F1 themselves (the task statements, each with its own
// topic, and the dialogue's entry box, which explains its prompt again).
bool AnswersF1Itself(const QWidget* w) {
    static const QStringList names = {QStringLiteral("QAChoices"), QStringLiteral("QAGenInpText")};
    return names.contains(w->objectName());
}

// What takes the focus by Tab, the arrows (an option of a group) or a click:
// the controls, not the figures.
std::vector<QWidget*> FocusableControls(QWidget& window) {
    std::vector<QWidget*> controls;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->window() != &window || !w->isVisibleTo(&window) || !w->isEnabled()) continue;
        if (!(w->focusPolicy() & (Qt::TabFocus | Qt::ClickFocus)) || qobject_cast<QLabel*>(w) || w->focusProxy())
            continue;
        // Inside a control that takes the focus for it (a combo box's edit).
        if (w->parentWidget() && w->parentWidget() != &window && w->parentWidget()->focusProxy() == w) continue;
        controls.push_back(w);
    }
    return controls;
}

// F1 on each control: the pop-up (or the help window, for a topic that opens
// there) shows the topic its property gives, and that topic is written.
int ExpectF1ShowsEachTopic(const std::string& where, QWidget& window, help::HelpSystem& help,
                           const help::TopicLibrary& written) {
    int walked = 0;
    for (QWidget* control : FocusableControls(window)) {
        ++walked;
        if (AnswersF1Itself(control)) continue;
        const std::string name = where + " " + control->metaObject()->className() + " " +
                                 control->objectName().toStdString();
        const int topic = help::TopicOf(control);
        if (topic == 0) {
            ADD_FAILURE() << name << ": F1 shows nothing";
            continue;
        }
        if (!written.Find(topic)) {
            ADD_FAILURE() << name << ": topic " << topic << " is not written";
            continue;
        }
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_F1);
        if (help.Popup() && help.Popup()->isVisible()) {
            EXPECT_EQ(help.Popup()->Text(), help::PopupText(*help.Topics().Find(topic))) << name;
            help.Popup()->Dismiss();
        } else {
            if (!help.Window()) {
                ADD_FAILURE() << name << ": F1 showed nothing";
                continue;
            }
            EXPECT_EQ(help.Window()->CurrentTopic(), topic) << name;
            EXPECT_TRUE(help.Window()->isVisible()) << name;
            help.Window()->hide();
        }
    }
    return walked;
}

// The window's Help buttons and the items of its Help menu (About aside, a
// window of its own): each opens the help window on a written topic.
int ExpectHelpCommandsOpenWrittenTopics(const std::string& where, QWidget& window, help::HelpSystem& help,
                                        const help::TopicLibrary& written) {
    int pressed = 0;
    auto expectOpened = [&](const std::string& name) {
        ++pressed;
        if (!help.Window() || !help.Window()->isVisible()) {
            ADD_FAILURE() << name << ": opened no help";
            return;
        }
        const int topic = help.Window()->CurrentTopic();
        EXPECT_NE(written.Find(topic), nullptr) << name << ": topic " << topic << " is not written";
        help.Window()->hide();
    };
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->window() != &window || !button->isVisibleTo(&window) || !button->isEnabled()) continue;
        if (QString(button->text()).remove(QLatin1Char('&')) != QLatin1String("Help")) continue;
        button->click();
        expectOpened(where + " button " + button->objectName().toStdString());
    }
    for (QAction* item : window.findChildren<QAction*>()) {
        const QString name = item->objectName();
        if (!name.startsWith(QLatin1String("Help")) || name == QLatin1String("HelpAbout") || item->menu() ||
            item->isSeparator())
            continue;
        item->trigger();
        expectOpened(where + " item " + name.toStdString());
    }
    return pressed;
}

// ---- The windows -----------------------------------------------------------------------

// A prompt that says yes to whatever moving through a window asks.
struct AgreeingPrompt : Prompt {
    Answer Show(const std::string& text, int, const std::string&) override {
        shown.push_back(text);
        return Answer::Ok;
    }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
    std::vector<std::string> shown;
};

using Visit = std::function<void(const std::string& name, QWidget& window, bool hasF1)>;

// What the program's commands give the windows for their Help buttons.
void OpenHelp(int topic) { help::ShowTopic(topic); }

// An account with one transaction of each kind, and every window opened on it
// in turn, in each of its modes, shown and active while visit runs.
class EveryWindow : public ::testing::Test {
protected:
    EveryWindow() {
        f.session.SetToday(Date(6, 1, 2022));
        Transaction g;
        g.Kind = TransKind::Grant;
        g.TransDate = g.GrantDate = Date(3, 1, 2020);
        g.FinalExerciseDate = Date(3, 1, 2030);
        g.Description = "Grant";
        g.Quantity = 1000;
        g.OptionPrice = Currency::FromDouble(10);
        g.InitialWait = 12;
        g.InitialPercent = 0.25f;
        g.VestingRate = 0.25f;
        g.VestingPeriod = 12;
        grant = AddTransaction(f.session, g);
        tax = f.Tax(Date(3, 2, 2020));
        broker = f.Add(TransKind::Broker, Date(3, 3, 2020));
        split = f.Add(TransKind::Split, Date(6, 1, 2020));
        exercise = f.Exercise(grant, Date(9, 1, 2021), 10);
        price = f.Price(Date(10, 1, 2021), 25);
        f.selection().Grant = -1;
        f.selection().Date = Date(6, 1, 2022);
        f.session.startup.StartDir = f.dir.path().string();
    }

    // A modal window as its command opens it, visited once shown.
    void Modal(const std::string& name, bool hasF1, const Visit& visit, const std::function<void()>& open,
               const std::function<void(QDialog&)>& before = {}) {
        testing::ScriptedModals modals;
        modals.Then([&](QDialog& d) {
            if (before) before(d);
            visit(name, d, hasF1);
            d.done(QDialog::Rejected);
        });
        open();
        EXPECT_TRUE(modals.Done()) << name << " did not open";
    }

    // A transaction window in a mode, on the transaction of its kind.
    template <typename Show>
    void TransactionWindow(const std::string& name, const Visit& visit, Show show, std::int16_t slot,
                           std::int32_t record = 0, const std::function<void(QDialog&)>& beforeNew = {}) {
        const std::pair<int, const char*> modes[] = {{ModeNew, "new"},       {ModeModify, "modify"},
                                                     {ModeDelete, "delete"}, {ModeView, "view"},
                                                     {ModeSelect, "select"}};
        for (auto [mode, modeName] : modes) {
            f.account().CurrentTrans = slot ? slot : grant;
            const std::int32_t at = record ? record : (slot ? f.T(slot).RecordNo : 0);
            f.work().CurRecordNo = at;
            const std::optional<FoundTransaction> found =
                mode == ModeNew ? std::nullopt : std::optional<FoundTransaction>(FoundTransaction{slot, at});
            Modal(name + " " + modeName, true, visit, [&] { show(f.session, nullptr, mode, found); },
                  mode == ModeNew ? beforeNew : std::function<void(QDialog&)>());
        }
    }

    void Each(const Visit& visit) {
        Session& s = f.session;
        {
            app::MainCommands commands(s);
            windows::OptMain main(s, settings, commands);
            main.Load();
            testing::ShowActive(main);
            visit("OptMain without an account", main, true);
            main.EnableAccountCommands();
            main.ShowStatus(2);
            visit("OptMain", main, true);
        }
        {
            app::MainCommands commands(s);
            windows::QAMain tasks(s, settings, commands);
            testing::ShowActive(tasks);
            visit("QAMain", tasks, true);
        }
        Modal("SelectDate", true, visit, [&] { windows::ShowSelectDate(s, nullptr); },
              [](QDialog& d) { d.findChild<QRadioButton*>(QStringLiteral("DateOption1"))->click(); });
        Modal("SetGrowth", true, visit, [&] { windows::ShowSetGrowth(s, nullptr); });
        Modal("GrantsIncluded", true, visit, [&] { windows::ShowGrantsIncluded(s, nullptr); },
              [](QDialog& d) { d.findChild<QRadioButton*>(QStringLiteral("GrantInclOption1"))->click(); });
        Modal("DateFind", true, visit, [&] { windows::ShowDateFind(s, nullptr); });
        for (auto [step, stepName] : {std::pair{PasswordStep::New, "new"}, std::pair{PasswordStep::Check, "check"}}) {
            windows::PasswordAsker asker(f.prompt);
            std::string password;
            Modal(std::string("Passwd ") + stepName, true, visit,
                  [&] { asker.Ask(PasswordRequest{"Type the password.", 18, step}, password, nullptr); });
        }
        for (FileOp op : {FileOp::Open, FileOp::SaveAs, FileOp::Print}) {
            QFileDialog dialog;
            widgets::SetUpFileDialog(dialog, FileDialogRequestFor(s, op), OpenHelp);
            testing::ShowActive(dialog);
            visit("file dialog " + dialog.windowTitle().toStdString(), dialog, true);
        }
        Modal("Summary", true, visit, [&] { windows::ShowSummary(s, nullptr, OpenHelp); });
        Modal("Graph", true, visit, [&] { windows::ShowGraph(s, nullptr, {}, OpenHelp); }, [](QDialog& d) {
            // Its buttons show once the graph is drawn.
            EXPECT_TRUE(QTest::qWaitFor([&d] { return d.findChild<QWidget*>(QStringLiteral("Button0"))->isVisible(); }));
        });
        for (int tab = 0; tab < 4; ++tab)
            Modal("PlanExplorer tab " + std::to_string(tab), true, visit,
                  [&] { windows::ShowPlanExplorer(s, nullptr, static_cast<windows::PlanTab>(tab)); });
        TransactionWindow("OptConditions", visit, windows::ShowOptConditions, grant);
        // A new exercise's grant is chosen first, or leaving the list asks for one.
        const auto chooseGrant = [](QDialog& d) {
            auto* list = d.findChild<QListWidget*>(QStringLiteral("GrantSelect"));
            list->setFocus();
            list->setCurrentRow(0);
            QTest::keyClick(list, Qt::Key_Return);
        };
        TransactionWindow("OptExercise", visit, windows::ShowOptExercise, exercise, 0, chooseGrant);
        TransactionWindow("TaxInfo", visit, windows::ShowTaxInfo, tax);
        TransactionWindow("BrkrInfo", visit, windows::ShowBrkrInfo, broker);
        TransactionWindow("StockSplit", visit, windows::ShowStockSplit, split);
        TransactionWindow("RecPrice", visit, windows::ShowRecPrice, 0, price);
        // The re-check's adjust window, on the exercise.
        s.account.CurrentTrans = exercise;
        f.work().CurRecordNo = f.T(exercise).RecordNo;
        Modal("OptExercise adjust", true, visit, [&] {
            windows::ShowOptExercise(s, nullptr, ModeAdjust, FoundTransaction{exercise, f.T(exercise).RecordNo});
        });
        Modal("OptExercise what-if", true, visit, [&] { windows::ShowExerciseWhatIf(s, nullptr); }, chooseGrant);
        // Without help of their own.
        Modal("About", false, visit, [] { windows::ShowAbout(nullptr); });
        {
            windows::FirstMessage first;
            testing::ShowActive(first);
            visit("FirstMessage", first, false);
        }
        {
            windows::CurrentState state(CurrentStateTexts{"Adjust This Transaction", "", "", "", "", ""}, nullptr);
            testing::ShowActive(state);
            visit("CurrentState", state, false);
        }
        {
            const help::TopicLibrary topics;
            help::HelpWindow window(topics);
            testing::ShowActive(window);
            visit("help window", window, false);
        }
    }

    // check on every window that has help, with the help system and the
    // topics written; the sum of what it counted.
    using HelpCheck = int (*)(const std::string& where, QWidget& window, help::HelpSystem& help,
                              const help::TopicLibrary& written);
    int WalkHelp(HelpCheck check) {
        help::HelpSystem help;
        const help::TopicLibrary written(QStringLiteral(VESTORA_SOURCE_DIR "/data/help"));
        int counted = 0;
        Each([&](const std::string& name, QWidget& window, bool hasF1) {
            if (hasF1) counted += check(name, window, help, written);
        });
        help::Quit();
        return counted;
    }

    testing::WorkFileFixture f;
    testing::MapSettings settings;
    std::int16_t grant = 0, tax = 0, broker = 0, split = 0, exercise = 0;
    std::int32_t price = 0;
};

TEST_F(EveryWindow, NoTwoAccessKeysShareALetter) {
    int windows = 0;
    Each([&](const std::string& name, QWidget& window, bool) {
        ++windows;
        ExpectUnique(name, WindowKeys(window));
        for (const auto& [menu, keys] : MenuKeys(window)) ExpectUnique(name + " menu " + menu.toStdString(), keys);
    });
    EXPECT_GT(windows, 40);
}

TEST_F(EveryWindow, F1OnEveryControlShowsTheTopicItsFormGives) {
    EXPECT_GT(WalkHelp(ExpectF1ShowsEachTopic), 300) << "the walk reached too few controls";
}

TEST_F(EveryWindow, EveryHelpButtonAndItemOpensAWrittenTopic) {
    EXPECT_GT(WalkHelp(ExpectHelpCommandsOpenWrittenTopics), 40) << "the walk pressed too few Help buttons";
}

// Each task statement: F1 on it shows its topic, and a statement that opens
// a topic opens a written one.
TEST_F(EveryWindow, EveryTaskStatementsTopicIsWritten) {
    help::HelpSystem help;
    const help::TopicLibrary written(QStringLiteral(VESTORA_SOURCE_DIR "/data/help"));
    app::MainCommands commands(f.session);
    windows::QAMain tasks(f.session, settings, commands);
    tasks.FillStatementList(true);
    testing::ShowActive(tasks);
    auto* list = tasks.findChild<QListWidget*>(QStringLiteral("QAChoices"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 30);
    int opened = 0;
    for (int row = 0; row < list->count(); ++row) {
        list->setFocus();
        list->setCurrentRow(row);
        const int statement = tasks.ChosenStatement();
        const std::string name = "statement " + std::to_string(statement);
        const help::HelpTopic* topic = written.Find(1600 + statement);
        ASSERT_NE(topic, nullptr) << name;
        QTest::keyClick(list, Qt::Key_F1);
        if (help.Popup() && help.Popup()->isVisible()) {
            EXPECT_EQ(help.Popup()->Text(), help::PopupText(*topic)) << name;
            help.Popup()->Dismiss();
        } else {
            ASSERT_NE(help.Window(), nullptr) << name << ": F1 showed nothing";
            EXPECT_EQ(help.Window()->CurrentTopic(), 1600 + statement) << name;
            help.Window()->hide();
        }
        const std::optional<StatementPlan> plan = PlanOfStatement(statement);
        if (!plan || plan->action != StatementAction::HelpTopic) continue;
        ++opened;
        tasks.DoIt();
        ASSERT_NE(help.Window(), nullptr) << name << " opened no help";
        EXPECT_TRUE(help.Window()->isVisible()) << name;
        EXPECT_NE(written.Find(help.Window()->CurrentTopic()), nullptr) << name;
        help.Window()->hide();
        tasks.ReturnToList();
    }
    EXPECT_GT(opened, 5) << "the help statements";
    help::Quit();
}

}  // namespace
}  // namespace vestora
