#pragma once

#include <QDialog>
#include <QLabel>

// The About box: logo, the program's name and version, a copyright line and
// the project's web address.
class TfmHelp : public QDialog {
    Q_OBJECT
public:
    explicit TfmHelp(QWidget* mainWindow);

    QLabel* TitleLabel() const { return Label1; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* MainWindow_;
    QLabel* Label1;
};
