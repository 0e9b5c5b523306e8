#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <vector>

#include "NetworkSources.h"

// "Network camera...": adds a source of the settings file, or edits or
// removes one, and tries it out ("Test") before it is kept.
class TNetworkCameraDialog : public QDialog {
    Q_OBJECT
  public:
    // What OK or Remove did.
    struct TOutcome {
        enum class TKind { Stored, Removed } Kind;
        std::string Name;          // the source stored or removed
        std::string PreviousName;  // Stored: the name it had (empty: new)
    };

    // `sources` are the settings file's sources; `selected` names the one to
    // edit first (empty: a new one).
    TNetworkCameraDialog(TNetworkSources& store, std::vector<TSourceDefinition> sources,
                         const std::string& selected, QWidget* parent = nullptr);

    const std::optional<TOutcome>& Outcome() const { return Outcome_; }
    // The sources the cameras show now: removing one of them asks first.
    void SetSourcesInUse(std::vector<std::string> names) { InUse_ = std::move(names); }

    // How long Test waits for the first frame.
    static constexpr int kTestSeconds = 10;

    QComboBox* Entries;
    QLineEdit* NameEdit;
    QLineEdit* UriEdit;
    QLineEdit* UserEdit;
    QLineEdit* PasswordEdit;
    QPushButton* TestButton;
    QPushButton* RemoveButton;
    QLabel* TestPicture;
    QLabel* TestResult;
    QLabel* ErrorLabel;
    QDialogButtonBox* Buttons;

  private:
    void EntryChosen(int index);
    void TestClick();
    void OkClick();
    void RemoveClick();
    TSourceEntry Typed() const;
    std::string EditedName() const;  // the stored source being edited, or empty

    TNetworkSources& Store_;
    std::vector<TSourceDefinition> Sources_;
    std::optional<TOutcome> Outcome_;
    std::vector<std::string> InUse_;
};
