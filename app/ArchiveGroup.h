#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "ArchiveSnapshot.h"
#include "FolderSizeWatcher.h"
#include "GeneralSettings.h"

class QLabel;
class TStatusLine;
class QLineEdit;
class QPushButton;

// The archive controls of the General tab: the folder box with its Browse
// button, the "Last archive:" and "Folder size:" lines and the viewer button.
// The folder box is the editor of ArchiveFolder.
class TArchiveGroup : public QWidget {
    Q_OBJECT
public:
    explicit TArchiveGroup(TGeneralSettings& settings, QWidget* parent = nullptr);

    QLineEdit* ArchiveEdit() const { return edArchive; }
    QPushButton* ViewerButton() const { return btnViewer; }

    // Sets the folder box's text and runs edArchiveChange, also when the text
    // is unchanged (start-up applies the folder rule this way).
    void SetArchiveFolder(const std::string& folder);
    // "Last archive: " followed by the name.
    void ShowLastArchiveName(const std::string& name);
    // "Last archive: " and the file name part of LastArchive, if that file exists.
    void ShowLastArchiveIfExists();
    // Shows what an archive action did: the name, and the folder size again
    // unless the write failed loudly.
    void ApplyArchiveOutcome(const TArchiveOutcome& outcome);
    // Sums the archive folder again.
    void RefreshFolderSize();

    QString LastArchiveText() const;
    QString FolderSizeLine() const;

    // The folder picker; the default opens the platform's folder dialog.
    // Returns the chosen folder, or an empty text when cancelled.
    void SetFolderPicker(std::function<QString(QWidget* parent)> picker);

    // The box's text with exactly one trailing "/" ("" stays "": no folder).
    static QString WithTrailingSeparator(QString folder);

signals:
    // Emitted on every change of the folder text: whether it names an existing
    // folder. The main window enables btnArchive, btnArchive1, cbArchive and
    // cbArchive1 by it; the viewer button follows it here.
    void archiveFolderValidChanged(bool valid);
    // "Archive Viewer" was clicked: show the viewer modally.
    void viewerRequested();

public slots:
    void edArchiveChange();
    void edArchiveExit();
    void btnArchiveBrowseClick();
    void btnViewerClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TGeneralSettings& Settings_;
    TFolderSizeWatcher SizeWatcher_;
    std::function<QString(QWidget*)> FolderPicker_;

    QLabel* ArchiveFolderLabel = nullptr;
    QLineEdit* edArchive = nullptr;
    QPushButton* btnArchiveBrowse = nullptr;
    // One line each: a name longer than the line ends in "…" and is told
    // whole in the tool tip.
    TStatusLine* LastArchiveLabel = nullptr;
    TStatusLine* FolderSizeLabel = nullptr;
    QPushButton* btnViewer = nullptr;
};
