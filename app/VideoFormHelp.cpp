// The Help menu: the user guide and the About box.
#include <QDesktopServices>
#include <QMenuBar>
#include <QUrl>
#include <filesystem>

#include "AboutBox.h"
#include "VideoForm.h"

void TVideoForm::BuildHelpMenu() {
    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName("mnuHelp");
    mnuHelpContents = mnuHelp->addAction(QStringLiteral("Help Contents"), this, [this] {
        std::error_code error;
        if (std::filesystem::is_regular_file(Environment_.HelpPath, error))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Environment_.HelpPath)));
    });
    mnuHelp->addSeparator();
    mnuHelp->addAction(QStringLiteral("About..."), this, [this] {
        if (!About_) About_ = new TfmHelp(this);
        About_->move(x() + 20, y() + 50);
        About_->exec();
    });
    connect(mnuHelp, &QMenu::aboutToShow, this, [this] {
        std::error_code error;
        mnuHelpContents->setEnabled(!Environment_.HelpPath.empty() &&
                                    std::filesystem::is_regular_file(Environment_.HelpPath, error));
    });
}
