/*
 * Ties F1 to numbered help topics, kept as dynamic properties of the widgets. A filter on a window
 * and its descendants catches the key, climbs from the widget that got it to the nearest one with
 * a topic, and calls ShowTopic or ShowPopup. These look up the HelpSystem anew at each call.
 */
#include "help/help.h"

#include "forms/qa_main.h"
#include "help/help_system.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

namespace vestora::help {

namespace {

// Forms set the same names, and a property that is not found reads as 0 or false, so a name
// changed only here would lose those topics without any error.
constexpr const char* kTopicProperty = "helpTopic";
constexpr const char* kOpensWindowProperty = "helpTopicOpensWindow";

const QWidget* TopicHolder(const QWidget* control) {
    // The window itself is looked at and then ends the climb, so a dialog never takes a topic from
    // the window that owns it. A topic of 0 or less counts as none.
    for (const QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(kTopicProperty).toInt() > 0) return w;
    return nullptr;
}

// Watches the window and each of its children (those made later too) for F1.
class F1Filter : public QObject {
public:
    explicit F1Filter(QWidget* window) : QObject(window) { Watch(window); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // The child may still be under construction when this event comes, so it is handled
            // only as a QObject.
            if (child->isWidgetType()) Watch(child);
            return false;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored, but F1 with Shift, Ctrl or Alt is left to others.
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* control = qobject_cast<QWidget*>(watched);
        const QWidget* holder = TopicHolder(control);
        // Without a topic the key goes on, so a window's own F1 shortcut can still have it.
        if (!holder) return false;
        // A control's own topic comes before a window's F1 shortcut (Help >
        // Contents): taken as a key press, which then shows the pop-up.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        const int topic = holder->property(kTopicProperty).toInt();
        if (holder->property(kOpensWindowProperty).toBool()) ShowTopic(topic);
        else ShowPopup(topic, control);
        // Ends the key press here; passed on, it could climb to a parent that is also watched and
        // show the help twice.
        return true;
    }

private:
    void Watch(QObject* object) {
        // Qt keeps one entry for a filter installed twice on an object, so a child met again is
        // still handled once.
        object->installEventFilter(this);
        for (QObject* child : object->children())
            if (child->isWidgetType()) Watch(child);
    }
};

}  // namespace

void SetTopic(QWidget* control, int topic, Opens opens) {
    control->setProperty(kTopicProperty, topic);
    // Written for pop-ups too, so that a control changed back from Window loses the earlier flag.
    control->setProperty(kOpensWindowProperty, opens == Opens::Window);
}

int TopicOf(const QWidget* control) {
    const QWidget* holder = TopicHolder(control);
    return holder ? holder->property(kTopicProperty).toInt() : 0;
}

void SetButtonTopics(const QButtonGroup& buttons) {
    // Ids that QButtonGroup assigns by itself are negative and get no topic; a button with id 3
    // gets 1263.
    for (QAbstractButton* button : buttons.buttons())
        if (buttons.id(button) >= 0) SetTopic(button, 1260 + buttons.id(button));
}

// The window is the filter's parent and deletes it, so no pointer is kept.
void InstallF1(QWidget* window) { new F1Filter(window); }

void ShowTaskStatementHelp(int statement, QWidget* list) {
    const StatementHelp rule = StatementHelpFor(statement);
    if (rule.inWindow) ShowTopic(rule.topic);
    else ShowPopup(rule.topic, list);
}

void ShowTopic(int topic) {
    if (HelpSystem* help = HelpSystem::OfApplication()) help->ShowTopic(topic);
}

void SetContents(int topic) {
    if (HelpSystem* help = HelpSystem::OfApplication()) help->SetContents(topic);
}

void ShowPopup(int topic, QWidget* control) {
    if (HelpSystem* help = HelpSystem::OfApplication()) help->ShowPopup(topic, control);
}

void Quit() {
    if (HelpSystem* help = HelpSystem::OfApplication()) help->Quit();
}

}  // namespace vestora::help
