#pragma once

#include <QDialog>

// A dialog's frame: a title and a close button, nothing to maximise or
// minimise (a form does not grow into a screen full of empty space).
inline void UseDialogFrame(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
}
