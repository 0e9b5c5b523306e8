/*
 * Builds the days and megabytes limits, each a check box with a spin box, and a clean-up report
 * line. Every control writes its settings field as soon as it changes. A spin box is enabled only
 * while its check box is checked. RequestCleanup hands the current settings to the cleaner. When
 * the cleaner reports back, ShowResult updates the line and passes on how many files were removed.
 */
#include "StorageBudgetGroup.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "StatusLine.h"

namespace {

// The field type gives the spin box its range through Minimum and Maximum. The handler keeps the
// field by reference, so the settings must outlive the control.
template <class Field>
QSpinBox* MakeSpin(const char* name, Field& field, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(Field::Minimum, Field::Maximum);
    spin->setValue(field);
    // With the spin box as context, the connection ends when the spin box is destroyed.
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [&field](int value) { field = value; });
    return spin;
}

QCheckBox* MakeCheck(const char* name, const QString& text, bool& field, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(field);
    QObject::connect(box, &QCheckBox::toggled, box, [&field](bool on) { field = on; });
    return box;
}

}  // namespace

TStorageBudgetGroup::TStorageBudgetGroup(TGeneralSettings& settings, QWidget* parent)
    : QWidget(parent), Settings_(settings) {
    cbKeepDays = MakeCheck("cbKeepDays", QStringLiteral("Keep at most"), settings.KeepDaysOn, this);
    spKeepDays = MakeSpin("spKeepDays", settings.KeepDays, this);
    cbKeepMB = MakeCheck("cbKeepMB", QStringLiteral("at most"), settings.KeepMegabytesOn, this);
    spKeepMB = MakeSpin("spKeepMB", settings.KeepMegabytes, this);
    CleanupPanel = new QLabel(this);
    CleanupPanel->setObjectName(QStringLiteral("CleanupPanel"));
    CleanupPanel->setWordWrap(true);
    CleanupPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* limits = new QHBoxLayout;
    limits->addWidget(cbKeepDays);
    limits->addWidget(spKeepDays);
    limits->addWidget(new QLabel(QStringLiteral("days"), this));
    limits->addSpacing(8);
    limits->addWidget(cbKeepMB);
    limits->addWidget(spKeepMB);
    limits->addWidget(new QLabel(QStringLiteral("MB"), this));
    limits->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(limits);
    layout->addWidget(CleanupPanel);

    // The check boxes were set from the settings before these connections existed, so EnableSpins
    // is run once by hand below.
    connect(cbKeepDays, &QCheckBox::toggled, this, &TStorageBudgetGroup::EnableSpins);
    connect(cbKeepMB, &QCheckBox::toggled, this, &TStorageBudgetGroup::EnableSpins);
    connect(&Cleaner_, &TArchiveCleaner::cleanupDone, this, &TStorageBudgetGroup::ShowResult);
    EnableSpins();
}

void TStorageBudgetGroup::RequestCleanup(const TLocalTime& now,
                                         const std::vector<std::string>& keep) {
    // The budget is read from the settings at each request, so a limit changed just before the
    // request counts.
    Cleaner_.Request({Settings_.ArchiveFolder, StorageBudgetOf(Settings_), now, keep});
}

QString TStorageBudgetGroup::CleanupLine() const { return CleanupPanel->text(); }

void TStorageBudgetGroup::ShowResult(const TCleanupResult& result) {
    const std::string summary = CleanupSummary(result);
    // A clean-up with nothing to do leaves the last report standing.
    if (!summary.empty()) {
        // Any refused file or any failure marks the report as trouble.
        const bool trouble = !result.Refused.empty() || result.Failed > 0;
        ShowStatusLine(CleanupPanel, QString::fromStdString(summary), trouble);
    }
    // Emitted even when the report line stays as it was.
    emit cleanupFinished(result.Removed);
}

void TStorageBudgetGroup::EnableSpins() {
    spKeepDays->setEnabled(cbKeepDays->isChecked());
    spKeepMB->setEnabled(cbKeepMB->isChecked());
}
