#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the user-interface thread.
// Made right after the application object, before any window, so that a
// signal at any moment of start-up ends the program through its normal
// save-and-clean-up path instead of killing it.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

    // A signal has arrived (it stays true).
    bool Requested() const { return Requested_; }

signals:
    void requested();

private:
    QSocketNotifier* Notifier_ = nullptr;
    struct sigaction PreviousTerm_ {};
    struct sigaction PreviousInt_ {};
    bool Requested_ = false;
};
