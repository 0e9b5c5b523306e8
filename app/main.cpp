#include <QApplication>
#include <QFile>

#include "ProgramEnvironment.h"
#include "ProgramStart.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Watched before anything else, so no moment of start-up dies unsaved.
    TTerminationSignals terminationSignals;
    QApplication::setApplicationName(QStringLiteral("Fotello"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/fotello.png")));

    const auto window = StartMainWindow(
        terminationSignals,
        ProgramEnvironment(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString()));
    // The window may end while hidden behind the notification-area icon,
    // where closing it does not end the event loop by itself.
    QObject::connect(window.get(), &TVideoForm::programEnded, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    if (window->IsShutDown()) return 0;
    window->show();
    return application.exec();
}
