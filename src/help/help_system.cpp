/*
 * Owns the lazily read topics, the help window and the current pop-up, and registers itself as a
 * property of the application object so that OfApplication can find it. ShowPopup looks the number
 * up and falls back to ShowTopic when it is unknown; a topic link in the pop-up leads to ShowTopic
 * as well. topics_ is declared before window_, so the window, which refers to the library, is
 * destroyed first.
 */
#include "help/help_system.h"

#include "help/help_popup.h"
#include "help/help_window.h"

#include <QCoreApplication>
#include <QVariant>

namespace vestora::help {

namespace {
constexpr const char* kApplicationProperty = "vestoraHelpSystem";
}

QString PopupText(const HelpTopic& topic) {
    // The heading line is cut off here because the title is put back in bold below.
    const qsizetype end = topic.Markdown.indexOf(QLatin1Char('\n'));
    QString body = end < 0 ? QString() : topic.Markdown.mid(end + 1);
    // A full topic as a pop-up: its opening section, and the way to the rest.
    const qsizetype section = body.indexOf(QLatin1String("\n## "));
    if (IsFullTopic(topic.Number) && section >= 0)
        body = body.left(section) + QStringLiteral("\n\n[More about this](topic:%1)\n").arg(topic.Number);
    return QStringLiteral("**%1**\n%2").arg(topic.Title, body);
}

HelpSystem::HelpSystem(const QString& topicFolder, QObject* parent) : QObject(parent), topicFolder_(topicFolder) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(kApplicationProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

const TopicLibrary& HelpSystem::Topics() const {
    if (!topics_) topics_.emplace(topicFolder_);
    return *topics_;
}

HelpSystem::~HelpSystem() {
    // The pop-up may be a child of another window, so it is deleted here; popup_ is null if that
    // window took it along.
    if (popup_) delete popup_.data();
    // A system created later may have taken over the property; its entry is left alone.
    if (QCoreApplication* app = QCoreApplication::instance(); app && OfApplication() == this)
        app->setProperty(kApplicationProperty, QVariant());
}

HelpSystem* HelpSystem::OfApplication() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    return qobject_cast<HelpSystem*>(app->property(kApplicationProperty).value<QObject*>());
}

void HelpSystem::ShowTopic(int topic) {
    if (!window_) {
        window_ = std::make_unique<HelpWindow>(Topics());
        window_->SetHome(home_);
    }
    window_->ShowTopic(topic);
    window_->Present();
}

void HelpSystem::SetContents(int topic) {
    home_ = topic;
    if (window_) window_->SetHome(topic);
}

void HelpSystem::ShowPopup(int topic, QWidget* control) {
    if (popup_) popup_->Dismiss();
    const HelpTopic* found = Topics().Find(topic);
    if (!found) {
        ShowTopic(topic);
        return;
    }
    popup_ = new HelpPopup(PopupText(*found), control);
    connect(popup_, &HelpPopup::LinkActivated, this, [this](const QString& link) {
        if (const int number = LinkedTopic(link)) ShowTopic(number);
    });
    popup_->show();
}

void HelpSystem::Quit() {
    if (popup_) popup_->Dismiss();
    // Later, so that a quit sent from inside the help window's own events is safe.
    if (window_) {
        window_->hide();
        // Releasing leaves window_ null at once, so the next ShowTopic builds a new window with
        // home_.
        window_.release()->deleteLater();
    }
}

}  // namespace vestora::help
