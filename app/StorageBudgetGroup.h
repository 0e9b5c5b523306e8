#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ArchiveCleaner.h"
#include "GeneralSettings.h"

class QCheckBox;
class QLabel;
class QSpinBox;

// The storage budget on the General tab, beside the archive folder:
// "Keep at most [N] days" and "at most [N] MB", each with its own switch,
// and a line telling what the last clean-up removed. The controls edit the
// general settings; clean-ups run off the user-interface thread.
class TStorageBudgetGroup : public QWidget {
    Q_OBJECT
public:
    explicit TStorageBudgetGroup(TGeneralSettings& settings, QWidget* parent = nullptr);

    // Cleans up the archive folder by the current budget, unless both
    // limits are off. `keep` names files never to remove.
    void RequestCleanup(const TLocalTime& now, const std::vector<std::string>& keep);

    QString CleanupLine() const;
    TArchiveCleaner& Cleaner() { return Cleaner_; }
    QCheckBox* KeepDaysBox() const { return cbKeepDays; }
    QSpinBox* KeepDaysSpin() const { return spKeepDays; }
    QCheckBox* KeepMegabytesBox() const { return cbKeepMB; }
    QSpinBox* KeepMegabytesSpin() const { return spKeepMB; }

signals:
    // A clean-up ended; the folder size is worth summing again when it
    // removed anything.
    void cleanupFinished(int removed);

private:
    void ShowResult(const TCleanupResult& result);
    void EnableSpins();

    TGeneralSettings& Settings_;
    TArchiveCleaner Cleaner_;
    QCheckBox* cbKeepDays = nullptr;
    QSpinBox* spKeepDays = nullptr;
    QCheckBox* cbKeepMB = nullptr;
    QSpinBox* spKeepMB = nullptr;
    QLabel* CleanupPanel = nullptr;
};
