// fotello-snap: Fotello's snapshots from the command line, for machines
// without a desktop (cron jobs, services).
#include <QCoreApplication>
#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

#include "SnapOptions.h"
#include "SnapSession.h"
#include "TimeLapseCommand.h"

namespace {
std::atomic<bool> StopRequested{false};
void RequestStop(int) { StopRequested = true; }

// One line per snapshot or error on the terminal: Qt's own notices about
// the environment (no runtime folder, no desktop) are not for the user.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << "fotello-snap: " << message.toStdString() << "\n";
}

// "fotello-snap timelapse ...": a video of archive pictures.
int TimeLapseMain(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    for (const std::string& a : arguments)
        if (a == "--help" || a == "-h") {
            std::cout << TimeLapseUsage();
            return kSnapOk;
        }
    std::string error;
    const auto options = ParseTimeLapseOptions(arguments, error);
    if (!options) {
        std::cerr << "fotello-snap: " << error << "\n";
        return kSnapBadUsage;
    }
    qInstallMessageHandler(QuietQtMessages);
    QCoreApplication::setApplicationName(QStringLiteral("Fotello"));  // the window's config folder
    QCoreApplication application(argc, argv);
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    return RunTimeLapse(*options, QCoreApplication::applicationFilePath().toStdString(), std::cout,
                        std::cerr, StopRequested, isatty(STDOUT_FILENO) != 0);
}
}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && std::string(argv[1]) == "timelapse") return TimeLapseMain(argc, argv);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseSnapOptions(arguments, error);
    if (!options) {
        std::cerr << "fotello-snap: " << error << "\n";
        return kSnapBadUsage;
    }
    if (options->Help) {
        std::cout << SnapUsage();
        return kSnapOk;
    }
    if (options->Version) {
        std::cout << "fotello-snap 4.7a\n";
        return kSnapOk;
    }
    // No display needed: the stamp is drawn without Qt GUI; the core
    // application only runs a live source's timers.
    qInstallMessageHandler(QuietQtMessages);
    QCoreApplication::setApplicationName(QStringLiteral("Fotello"));  // the window's config folder
    QCoreApplication application(argc, argv);
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    return RunSnapshots(*options, QCoreApplication::applicationFilePath().toStdString(), std::cout,
                        std::cerr, StopRequested);
}
