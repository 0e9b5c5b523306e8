/*
 * Splits the current output path into folder and bare name and maps its extension to the dialog's
 * file-type number.
 */
#include "OutputFileChoice.h"

#include "ImageFiles.h"

namespace {
int FileTypeForExtension(const std::string& extension) {
    // An empty extension proposes 2 (JPEG), a listed one its position plus one, and anything else
    // 0.
    if (extension.empty()) return 2;
    const char* types[] = {".gif", ".jpg", ".png", ".bmp", ".wmf"};
    for (int i = 0; i < 5; ++i)
        if (extension == types[i]) return i + 1;
    return 0;
}
}  // namespace

TFileDialogProposal ProposeFileDialog(const std::string& currentPath,
                                      const std::string& programFolder, bool alwaysProgramFolder) {
    TFileDialogProposal proposal;
    if (currentPath.empty()) {
        proposal.Name = "untitled";
        proposal.Folder = programFolder;
    } else {
        // E.g. "/pics/cam.png" gives Folder "/pics/" with its slash, Name "cam" and FileType 3
        // when FileExtension yields ".png"; a path without '/' gets an empty folder.
        const size_t slash = currentPath.find_last_of('/');
        const std::string fileName =
            slash == std::string::npos ? currentPath : currentPath.substr(slash + 1);
        proposal.Folder = slash == std::string::npos ? "" : currentPath.substr(0, slash + 1);
        const std::string extension = FileExtension(currentPath);
        proposal.Name = fileName.substr(0, fileName.size() - extension.size());
    }
    if (alwaysProgramFolder) proposal.Folder = programFolder;
    proposal.FileType = FileTypeForExtension(FileExtension(currentPath));
    return proposal;
}
