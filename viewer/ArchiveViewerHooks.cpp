/*
 * Builds the platform's set of archive viewer hooks from Qt's standard dialogs and beep. Platform
 * fills each std::function with one of these: a message box, a file dialog, the colour dialog, the
 * caption font dialog, or the time-lapse dialog's own exec. The helpers in the anonymous namespace
 * hold the save-filter list and the two dialogs that need more setup than one call.
 */
#include "ArchiveViewerHooks.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "CaptionFontDialog.h"
#include "CaptionStyle.h"
#include "TimeLapseDialog.h"

namespace {

// The filter order matches the save type numbers. The type index minus one picks a filter, and a
// filter's position plus one gives the type back.
const QStringList& SaveFilters() {
    static const QStringList filters = {
        QStringLiteral("GIF Image (*.gif)"), QStringLiteral("JPEG Image File (*.jpg)"),
        QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral("Bitmaps (*.bmp)"),
        QStringLiteral("Metafiles (*.wmf)")};
    return filters;
}

bool AskYesNo(QWidget* parent, const QString& question, const QPoint& topLeft) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.move(topLeft);
    return box.exec() == QMessageBox::Yes;
}

std::optional<TSaveDialogChoice> AskSavePath(QWidget* parent, const QString& folder,
                                             int typeIndex) {
    QFileDialog dialog(parent, QStringLiteral("Save Modified Picture As..."), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(SaveFilters());
    // Clamping keeps any type index on a listed filter. For example, 0 becomes 1 and selects the
    // GIF filter, and 7 becomes 5.
    dialog.selectNameFilter(SaveFilters().value(std::clamp(typeIndex, 1, 5) - 1));
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // If the selected filter is not found in the list, indexOf gives -1, so the returned type
    // index is 0.
    return TSaveDialogChoice{
        dialog.selectedFiles().first(),
        static_cast<int>(SaveFilters().indexOf(dialog.selectedNameFilter())) + 1};
}

}  // namespace

TArchiveViewerHooks TArchiveViewerHooks::Platform() {
    TArchiveViewerHooks hooks;
    hooks.ConfirmDelete = AskYesNo;
    hooks.Beep = [] { QApplication::beep(); };
    hooks.ChooseSaveFile = AskSavePath;
    hooks.ShowError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QApplication::applicationDisplayName(), message);
    };
    hooks.ChooseFont = [](QWidget* parent, const TCaptionSettings& style) {
        return TCaptionFontDialog::Choose(style, parent);
    };
    // An invalid colour means the dialog was cancelled, so no colour is returned.
    hooks.ChooseColour = [](QWidget* parent, TColour colour) -> std::optional<TColour> {
        const QColor chosen = QColorDialog::getColor(ToQColor(colour), parent);
        if (!chosen.isValid()) return std::nullopt;
        return FromQColor(chosen);
    };
    hooks.ShowTimeLapse = [](TTimeLapseDialog& dialog) { dialog.exec(); };
    return hooks;
}
