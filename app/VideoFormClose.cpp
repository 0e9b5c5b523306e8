// The main window's close: the question, then sources, settings and files.
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>

#include "ByteText.h"
#include "CloseQuestionBox.h"
#include "HelpFile.h"
#include "OutputFileRemoval.h"
#include "SettingsFile.h"
#include "VideoForm.h"

QString TVideoForm::CloseQuestion() const {
    // Hidden behind the tray icon, only another program can ask it to close.
    if (!isVisible() && TrayIcon && TrayIcon->isVisible() && !QuitFromTray_)
        return QStringLiteral("Fotello is being closed by another application. Confirm?");
    return QStringLiteral("Close Fotello.  Confirm?");
}

QPoint TVideoForm::CloseQuestionPosition() const {
    if (!isVisible() && TrayIcon && TrayIcon->isVisible()) {
        const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
        return {screen.width() - 360, screen.height() - 160};
    }
    return {x() + width() / 2 - 40, y() + height() / 2 - 30};
}

void TVideoForm::closeEvent(QCloseEvent* event) {
    if (ShutDown_) {
        event->accept();
        return;
    }
    if (General_.PromptBeforeClosing) {
        QApplication::beep();
        const QString question = CloseQuestion();
        const QPoint where = CloseQuestionPosition();
        bool yes;
        if (Confirm_) {
            yes = Confirm_(question, where);
        } else {
            const auto box = MakeCloseQuestionBox(windowTitle(), question, this);
            box->move(where);
            yes = box->exec() != QMessageBox::No;
        }
        // A signal may have ended the program while the question was open.
        if (ShutDown_) {
            event->accept();
            return;
        }
        if (!yes) {
            event->ignore();
            return;
        }
    }
    Shutdown();
    event->accept();
}

void TVideoForm::CloseWithoutQuestion() {
    QuietShutdown_ = true;
    Shutdown();
    close();
}

void TVideoForm::SessionEnding(const TSessionEndRequest& request) {
    if (ShutDown_) return;
    // Without leave to ask, the session ends anyway: keep what the user set.
    if (!request.AllowsInteraction || !request.AllowsInteraction()) {
        CloseWithoutQuestion();
        return;
    }
    const bool closed = close();
    if (request.Release) request.Release();
    if (!closed && request.Cancel) request.Cancel();
}

void TVideoForm::Shutdown() {
    if (ShutDown_) return;
    ShutDown_ = true;
    ReportWaitingCopies();
    for (auto& controller : Controllers_) {
        controller->FastTimer().stop();
        controller->CaptureTimer().stop();
        controller->Source().Close();
    }
    if (!Environment_.SettingsPath.empty()) {
        const std::optional<int> device = DeviceModel_->Chosen(0);
        std::string error;
        if (!SaveSettings(Environment_.SettingsPath, Channels_[0], Channels_[1], General_,
                          device ? device : std::optional<int>(AutoSelectDeviceAtStart_), &error,
                          Environment_.SettingsReadPath)) {
            const QString message = QStringLiteral("Settings not saved: ") + TextFromBytes(error);
            std::fprintf(stderr, "fotello: %s\n", message.toLocal8Bit().constData());
            ShowError(message);
        }
    }
    for (const TCameraChannel& channel : Channels_)
        if (channel.DeleteOnExit) RemoveOutputFile(channel.OutputFile);
    if (!Environment_.HelpPath.empty()) RemoveHelpFileIfUnchanged(Environment_.HelpPath);
    if (TrayIcon) TrayIcon->hide();
    emit programEnded();
}

void TVideoForm::ReportWaitingCopies() {
    int waiting = 0;
    for (auto& controller : Controllers_)
        if (controller) waiting += controller->Publisher().WaitingCopies();
    if (waiting == 0) return;
    const std::string text = WaitingCopiesText(waiting);
    std::fprintf(stderr, "fotello: %s\n", text.c_str());
    // A close the user asked for says it in the window; a signal or a session
    // end that allows no questions leaves it to the log.
    if (!QuietShutdown_) ShowError(QString::fromStdString(text));
}
