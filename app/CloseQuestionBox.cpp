#include "CloseQuestionBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

int TitleWidth(const QString& title) {
    // Frames draw titles in about the window font, bold at most; their
    // buttons and margins take about 120 pixels more.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + 120;
}

std::unique_ptr<QMessageBox> MakeCloseQuestionBox(const QString& title, const QString& question,
                                                  QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, title, question,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    // A message box sizes itself to its text; a spacer row holds it open.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(TitleWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}
