/*
 * Assembles the running program's form environment: the settings paths from SettingsFiles, the
 * folder of the save path, the help file path, and factories for GStreamer sources and previews.
 * It also turns SIGTERM and SIGINT into a window close without a question, through a socket pair
 * whose read end the Qt event loop watches.
 */
#include "ProgramEnvironment.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "FramePreview.h"
#include "GstVideoSource.h"
#include "HelpFile.h"
#include "SettingsFile.h"

TFormEnvironment ProgramEnvironment(const std::string& executablePath) {
    TFormEnvironment environment;
    // An installed copy keeps its settings, help and default pictures in the
    // user's configuration folder; a portable one beside the executable.
    const TSettingsFiles settings = SettingsFiles(executablePath);
    environment.SettingsPath = settings.Save;
    environment.SettingsReadPath = settings.Read;
    const size_t slash = environment.SettingsPath.find_last_of('/');
    // The folder keeps its trailing slash: "a/b/settings.ini" gives "a/b/", and a path without a
    // slash gives "./".
    environment.ProgramFolder =
        slash == std::string::npos ? "./" : environment.SettingsPath.substr(0, slash + 1);
    environment.HelpPath = HelpFilePathFor(environment.SettingsPath);
    environment.ListDevices = ListDevices;
    environment.MakeSource = [](const std::vector<TSourceDefinition>& sources) {
        return std::make_unique<TGstVideoSource>(sources);
    };
    environment.MakePreview = [](IVideoSource& source) -> QWidget* {
        auto* preview = new TFramePreview;
        // For a source that is not a TGstVideoSource, the cast gives null.
        preview->SetSource(dynamic_cast<TGstVideoSource*>(&source));
        return preview;
    };
    return environment;
}

namespace {
// Both ends stay -1 until socketpair succeeds; if it fails, no handlers are installed.
int SignalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    // One byte per signal is enough to wake the notifier; a failed write cannot be handled inside
    // a signal handler, so its result is ignored.
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
}
}  // namespace

void CloseOnTerminationSignals(TVideoForm& window) {
    // A signal handler may only write to a pipe; the event loop reads it.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(SignalPipe[0], &byte, 1);
        // The notifier is disabled after the first byte, so repeated signals close the window only
        // once.
        notifier->setEnabled(false);
        window.CloseWithoutQuestion();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
