// The "Browse..." buttons of the Configure pages: the shared save dialog of
// the output files and the shared open dialog of the alternative pictures.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>

#include "ByteText.h"
#include "OutputFileChoice.h"
#include "VideoForm.h"

namespace {
QStringList FileTypes(const char* filter) {
    return QString::fromLatin1(filter).split(QStringLiteral(";;"));
}

// Puts a proposal into a dialog; type 0 keeps the type of its last use.
void Propose(QFileDialog& dialog, const TFileDialogProposal& proposal, const QStringList& types) {
    dialog.setDirectory(proposal.Folder.empty() ? QDir::currentPath()
                                                : QFile::decodeName(proposal.Folder.c_str()));
    if (proposal.FileType >= 1 && proposal.FileType <= types.size())
        dialog.selectNameFilter(types[proposal.FileType - 1]);
    dialog.selectFile(QFile::decodeName(proposal.Name.c_str()));
}

// The name box's completion list comes up again by itself when its folder
// has been read, even after the dialog closed: it belongs to the box only
// while the dialog is open.
std::optional<QString> ChosenFile(QFileDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* completer = dialog.findChild<QCompleter*>();
    if (edit && completer) edit->setCompleter(completer);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (edit && completer) {
        completer->popup()->hide();
        edit->setCompleter(nullptr);
    }
    if (!accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}
}  // namespace

QFileDialog& TVideoForm::SavePictureDialog() {
    if (!SavePictureDialog1) {
        SavePictureDialog1 = new QFileDialog(this);
        SavePictureDialog1->setObjectName("SavePictureDialog1");
        SavePictureDialog1->setAcceptMode(QFileDialog::AcceptSave);
        SavePictureDialog1->setFileMode(QFileDialog::AnyFile);
        SavePictureDialog1->setOption(QFileDialog::DontConfirmOverwrite);
        SavePictureDialog1->setNameFilters(FileTypes(kSavePictureFilter));
        SavePictureDialog1->selectNameFilter(FileTypes(kSavePictureFilter)[1]);
        SavePictureDialog1->setDefaultSuffix(QStringLiteral("jpg"));
        SavePictureDialog1->setSizeGripEnabled(true);
    }
    return *SavePictureDialog1;
}

QFileDialog& TVideoForm::OpenPictureDialog() {
    if (!OpenPictureDialog1) {
        OpenPictureDialog1 = new QFileDialog(this, QStringLiteral("Select alternative image..."));
        OpenPictureDialog1->setObjectName("OpenPictureDialog1");
        OpenPictureDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        OpenPictureDialog1->setFileMode(QFileDialog::ExistingFile);
        OpenPictureDialog1->setNameFilters(FileTypes(kOpenAlternativeFilter));
        OpenPictureDialog1->selectNameFilter(FileTypes(kOpenAlternativeFilter)[1]);
        OpenPictureDialog1->setLabelText(QFileDialog::Accept, QStringLiteral("&Select"));
        OpenPictureDialog1->setSizeGripEnabled(true);
    }
    return *OpenPictureDialog1;
}

void TVideoForm::btnBrowseClick(int camera) {
    QFileDialog& dialog = SavePictureDialog();
    // Camera 2's dialog always opens in the program's folder.
    Propose(dialog,
            ProposeFileDialog(Channels_[camera].OutputFile, Environment_.ProgramFolder, camera == 1),
            FileTypes(kSavePictureFilter));
    if (const auto chosen = ChosenFile(dialog))
        SetBoxBytes(Panels_[camera]->Configure->edFileName,
                    ChosenPathBytes(Panels_[camera]->Configure->edFileName, *chosen));
}

void TVideoForm::btnLightBrowseClick(int camera) {
    QFileDialog& dialog = OpenPictureDialog();
    Propose(dialog, ProposeFileDialog(Channels_[camera].AlternativeFile, Environment_.ProgramFolder),
            FileTypes(kOpenAlternativeFilter));
    if (const auto chosen = ChosenFile(dialog))
        SetBoxBytes(Panels_[camera]->Configure->edLightFile,
                    ChosenPathBytes(Panels_[camera]->Configure->edLightFile, *chosen));
}
