// The main window's side of the archive's storage budget.
#include "ArchiveGroup.h"
#include "StorageBudgetGroup.h"
#include "VideoForm.h"

void TVideoForm::ConnectStorageBudget() {
    connect(BudgetGroup_, &TStorageBudgetGroup::cleanupFinished, this, [this](int removed) {
        if (removed > 0) ArchiveGroup_->RefreshFolderSize();
    });
}

void TVideoForm::CleanUpArchive() {
    // The files the cameras write and show stay, whatever their names.
    std::vector<std::string> keep;
    for (const TCameraChannel& channel : Channels_) {
        keep.push_back(channel.OutputFile);
        keep.push_back(channel.AlternativeFile);
    }
    BudgetGroup_->RequestCleanup(Environment_.Clock(), keep);
}
