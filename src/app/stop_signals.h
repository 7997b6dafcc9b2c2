// The stop signals of a desktop session (SIGTERM at a logout or shutdown,
// SIGHUP when the terminal goes, SIGINT for Ctrl+C): each ends the program
// as Exit does, without asking, from the event loop rather than from the
// handler, where almost nothing may be done.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vestora::app {

class StopSignals : public QObject {
    Q_OBJECT
public:
    // onStop runs in the event loop once a stop signal has come, with its
    // number; the program then ends as that signal ends a program.
    explicit StopSignals(std::function<void(int signal)> onStop, QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void Stop();

    std::function<void(int)> onStop_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vestora::app
