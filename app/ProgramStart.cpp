#include "ProgramStart.h"

#include <QApplication>
#include <QDialog>

namespace {
// A message box waits in its own event loop; closing it lets the code that
// opened it go on to the end.
void CloseModalBoxes() {
    for (int i = 0; i < 10; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}
}  // namespace

std::unique_ptr<TVideoForm> StartMainWindow(TTerminationSignals& termination,
                                            TFormEnvironment environment) {
    auto ready = std::make_shared<TVideoForm*>(nullptr);
    QObject::connect(&termination, &TTerminationSignals::requested, &termination, [ready] {
        CloseModalBoxes();
        if (*ready) (*ready)->CloseWithoutQuestion();
    });
    environment.EndRequested = [&termination] { return termination.Requested(); };
    auto window = std::make_unique<TVideoForm>(std::move(environment));
    *ready = window.get();
    QObject::connect(window.get(), &QObject::destroyed, &termination, [ready] { *ready = nullptr; });
    if (termination.Requested()) window->CloseWithoutQuestion();
    return window;
}
