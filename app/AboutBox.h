#pragma once

#include <QDialog>
#include <QLabel>

// The About box: logo, the program's name and version, a copyright line and
// the project's web address.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* mainWindow);

    QLabel* TitleLabel() const { return TitleLabel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* MainWindow_;
    QLabel* TitleLabel_;
};
