#pragma once

#include <QMessageBox>
#include <memory>

// The question before the main window closes, under the window's own
// title. The box is wide enough for the whole title ("Fotello [Running]")
// beside the frame's buttons, so the title is never cut.
std::unique_ptr<QMessageBox> MakeCloseQuestionBox(const QString& title, const QString& question,
                                                  QWidget* parent);

// The width a title needs in a window frame: its text and the frame's buttons.
int TitleWidth(const QString& title);
