#include <QApplication>
#include <QSessionManager>

#include "ProgramEnvironment.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fotello"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/fotello.png")));

    TVideoForm window(ProgramEnvironment(QCoreApplication::applicationFilePath().toStdString()));
    CloseOnTerminationSignals(window);
    // Logging out closes the program without a question, keeping the settings.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.Shutdown(); });
    window.show();
    return application.exec();
}
