#pragma once

#include <string>

// What the save dialog of an output file (or the open dialog of an
// alternative picture) proposes: a name without extension, a folder, and the
// file type to select (1 GIF, 2 JPEG, 3 PNG, 4 BMP, 5 WMF; 0 keeps the type
// of the dialog's last use).
struct TFileDialogProposal {
    std::string Name;
    std::string Folder;
    int FileType = 0;
};

// `alwaysProgramFolder` is camera 2's rule for its output file.
TFileDialogProposal ProposeFileDialog(const std::string& currentPath,
                                      const std::string& programFolder,
                                      bool alwaysProgramFolder = false);

// File types of the output file's save dialog and of the alternative
// picture's open dialog.
inline constexpr const char* kSavePictureFilter =
    "Compuserve Graphics Interchange (*.gif);;JPEG Images (*.jpg);;Portable Network Images "
    "(*.png);;Windows Bitmap (*.bmp);;Windows MetaFile (*wmf)";
inline constexpr const char* kOpenAlternativeFilter =
    "Compuserve Graphics Interchange (*.gif);;JPEG Image File (*.jpg);;Portable Network Graphics "
    "(*.png);;Windows Bitmaps (*.bmp);;Windows Metafiles (*.wmf)";
