#include <QApplication>
#include <QFile>

#include "ProgramEnvironment.h"
#include "ProgramStart.h"

#include <filesystem>
#include <system_error>

namespace {
// The program's own path as the file system's bytes: Qt's decoded path
// loses a folder name that is not UTF-8, and the settings file lies beside it.
std::string ProgramFileBytes() {
    std::error_code error;
    const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return own.string();
    return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}
}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Watched before anything else, so no moment of start-up dies unsaved.
    TTerminationSignals terminationSignals;
    QApplication::setApplicationName(QStringLiteral("Fotello"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/fotello.png")));

    const auto window = StartMainWindow(
        terminationSignals,
        ProgramEnvironment(ProgramFileBytes()));
    // The window may end while hidden behind the notification-area icon,
    // where closing it does not end the event loop by itself.
    QObject::connect(window.get(), &TVideoForm::programEnded, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    if (window->IsShutDown()) return 0;
    window->show();
    return application.exec();
}
