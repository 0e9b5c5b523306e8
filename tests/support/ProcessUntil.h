#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Runs the event loop until `done` holds; false when `milliseconds` pass
// first. Generous by default, for a loaded machine.
inline bool ProcessUntil(const std::function<bool()>& done, int milliseconds = 120000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}
