// The Help menu: the user guide and the About box.
#include <QDesktopServices>
#include <QMenuBar>
#include <QMessageBox>
#include <QUrl>
#include <filesystem>

#include "AboutBox.h"
#include "VideoForm.h"

namespace {
// Hands the file to the desktop's default handler for its type; the result is whether that
// hand-off was accepted.
bool OpenWithDesktop(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
}  // namespace

void TVideoForm::BuildHelpMenu() {
    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName("mnuHelp");
    mnuHelpContents = mnuHelp->addAction(QStringLiteral("Help Contents"), this,
                                         [this] { mnuHelpContentsClick(); });
    mnuHelpContents->setShortcut(QKeySequence(Qt::Key_F1));
    mnuHelp->addSeparator();
    mnuHelp->addAction(QStringLiteral("About..."), this, [this] {
        // Built on first use with the window as parent and kept for later openings, placed a
        // little below and right of the window's corner each time.
        if (!About_) About_ = new TAboutBox(this);
        About_->move(x() + 20, y() + 50);
        About_->exec();
    });
    // Checked every time the menu drops down, so the entry follows a guide file that appears or is
    // deleted while the program runs; a file system error counts as no file.
    connect(mnuHelp, &QMenu::aboutToShow, this, [this] {
        std::error_code error;
        mnuHelpContents->setEnabled(!Environment_.HelpPath.empty() &&
                                    std::filesystem::is_regular_file(Environment_.HelpPath, error));
    });
}

void TVideoForm::mnuHelpContentsClick() {
    std::error_code error;
    const std::string& path = Environment_.HelpPath;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return;
    // An OpenDocument hook from the environment takes precedence over the desktop handler.
    const auto open = Environment_.OpenDocument ? Environment_.OpenDocument : OpenWithDesktop;
    if (open(path)) return;
    // No program for HTML files: the user can still open the guide by hand.
    ShowError(QStringLiteral("No program on this system opens the user guide.\n"
                             "The guide is the file %1")
                  .arg(QString::fromStdString(path)));
}
