#include "AboutBox.h"

#include <QPushButton>

#include "DialogFrame.h"

TAboutBox::TAboutBox(QWidget* mainWindow) : QDialog(mainWindow), MainWindow_(mainWindow) {
    setObjectName("fmHelp");
    setWindowTitle(QStringLiteral("About"));
    UseDialogFrame(this);
    // Every child is placed at fixed coordinates inside this size, so changing the size means
    // moving them too.
    setFixedSize(395, 225);

    auto* logoPanel = new QLabel(this);
    logoPanel->setGeometry(5, 10, 169, 164);
    logoPanel->setFrameShape(QFrame::Panel);
    logoPanel->setFrameShadow(QFrame::Sunken);
    logoPanel->setStyleSheet(QStringLiteral("background: white;"));
    auto* logo = new QLabel(logoPanel);
    logo->setGeometry(34, 30, 95, 99);
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/fotello.png")));

    TitleLabel_ = new QLabel(this);
    TitleLabel_->setGeometry(192, 20, 190, 30);
    QFont titleFont = TitleLabel_->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    TitleLabel_->setFont(titleFont);

    auto* copyright = new QLabel(QStringLiteral("Copyright \u00A9 2026 the Fotello developers"), this);
    copyright->setGeometry(192, 74, 170, 40);
    copyright->setWordWrap(true);
    auto* web = new QLabel(QStringLiteral("https://fotello.org"), this);
    web->setGeometry(192, 128, 180, 16);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("Button1");
    ok->setGeometry(233, 172, 92, 31);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Runs on every show, not only once, so a box that is kept and shown again picks up the title as
// it is then. left(14) keeps the first 14 characters, and a shorter title stays whole.
void TAboutBox::showEvent(QShowEvent* event) {
    // The main title may carry " [Running]"; the box shows the name and version only.
    TitleLabel_->setText(MainWindow_->windowTitle().left(14));
    QDialog::showEvent(event);
}
