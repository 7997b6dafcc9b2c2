// The program's help: the topics, the help window and the F1 pop-up. The
// program owns one HelpSystem (StartProgram creates it before the first
// window); while it lives it is the application object's help, which the
// calls of help/help.h reach. Tests make their own, so nothing leaks between them.
#pragma once

#include <optional>

#include "help/help_popup.h"
#include "help/help_window.h"
#include "help/topic_library.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace vestora::help {

// A topic as its pop-up shows it: the title in bold, not as a heading.
QString PopupText(const HelpTopic& topic);

class HelpSystem : public QObject {
    Q_OBJECT
public:
    explicit HelpSystem(const QString& topicFolder = QStringLiteral(":/help"), QObject* parent = nullptr);
    ~HelpSystem() override;

    // The help of the running program, or nullptr when there is none.
    static HelpSystem* OfApplication();

    // Read on first use, so that starting the program reads no topic.
    const TopicLibrary& Topics() const;

    // Opens the topic in the help window, made once and then reused and raised.
    void ShowTopic(int topic);
    // Makes the topic the help window's Home.
    void SetContents(int topic);
    // Shows the topic as a pop-up beside the control, in place of one that shows.
    // A number that has no topic is said in the help window.
    void ShowPopup(int topic, QWidget* control);
    // Closes the help window and the pop-up.
    void Quit();

    HelpWindow* Window() const { return window_.get(); }
    HelpPopup* Popup() const { return popup_; }

private:
    QString topicFolder_;
    mutable std::optional<TopicLibrary> topics_;
    std::unique_ptr<HelpWindow> window_;
    QPointer<HelpPopup> popup_;
    int home_ = 3;
};

}  // namespace vestora::help
