#pragma once

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

#include "GeneralSettings.h"

class QWidget;
class TTimeLapseDialog;

// What the save dialog gives back: the path and the file type chosen (1 gif,
// 2 jpg, 3 png, 4 bmp, 5 wmf).
struct TSaveDialogChoice {
    QString Path;
    int TypeIndex = 2;
};

// The archive viewer's dialogs and sound. The platform's are the default;
// tests put their own in so that no modal box blocks them.
struct TArchiveViewerHooks {
    // Yes/No question with its top-left corner at `topLeft`; true for Yes.
    std::function<bool(QWidget* parent, const QString& question, const QPoint& topLeft)>
        ConfirmDelete;
    std::function<void()> Beep;
    // "Save Modified Picture As..." opened in `folder` with type `typeIndex`
    // preselected; nothing when cancelled.
    std::function<std::optional<TSaveDialogChoice>(QWidget* parent, const QString& folder,
                                                   int typeIndex)>
        ChooseSaveFile;
    std::function<void(QWidget* parent, const QString& message)> ShowError;
    std::function<std::optional<TCaptionSettings>(QWidget* parent, const TCaptionSettings& style)>
        ChooseFont;
    std::function<std::optional<TColour>(QWidget* parent, TColour colour)> ChooseColour;
    // Shows the time-lapse dialog; the platform's way is modal.
    std::function<void(TTimeLapseDialog& dialog)> ShowTimeLapse;

    static TArchiveViewerHooks Platform();
};
