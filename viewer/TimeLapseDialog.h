#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TimeLapseEncoder.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "Make time-lapse": a video of the selected archive pictures, or of all of
// a camera's pictures between two moments. Frames per second, size and
// format are chosen here; the video is made on another thread with a
// progress bar, and Cancel stops it leaving no video behind.
class TTimeLapseDialog : public QDialog {
    Q_OBJECT
public:
    // `selected`: paths of the pictures selected in the viewer, in order.
    TTimeLapseDialog(const std::string& folder, std::vector<std::string> selected,
                     QWidget* parent = nullptr);
    ~TTimeLapseDialog() override;

    // The output file picker; the default is the platform's save dialog.
    // Returns the chosen path, or an empty text when cancelled.
    void SetOutputPicker(std::function<QString(QWidget* parent, const QString& suggested)> picker);

    bool Busy() const { return Worker_.joinable() && !Done_; }
    QString StatusText() const;
    const TTimeLapseResult& LastResult() const { return LastResult_; }
    // The pictures a click on "Make" would use now.
    std::vector<std::string> ChosenPictures() const;

    QRadioButton* rbSelected = nullptr;
    QRadioButton* rbRange = nullptr;
    QComboBox* cboxCamera = nullptr;
    QDateTimeEdit* dtFrom = nullptr;
    QDateTimeEdit* dtTo = nullptr;
    QLabel* RangeCount = nullptr;
    QSpinBox* spFps = nullptr;
    QComboBox* cboxSize = nullptr;
    QComboBox* cboxFormat = nullptr;
    QLineEdit* edOutput = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnMake = nullptr;
    QPushButton* btnCancel = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Status = nullptr;

public slots:
    void btnMakeClick();
    void btnCancelClick();
    void btnBrowseClick();

signals:
    // A video was made, or making one failed or was cancelled.
    void timeLapseFinished(bool ok);

protected:
    void reject() override;

private:
    void BuildControls();
    void FormatChanged();
    void RangeChanged();
    void ShowStatus(const QString& text, bool trouble);
    void Finished(const TTimeLapseJob& job, const TTimeLapseResult& result);
    void StopWorker();

    std::string Folder_;
    std::vector<std::string> Selected_;
    std::function<QString(QWidget*, const QString&)> OutputPicker_;
    std::thread Worker_;
    std::shared_ptr<std::atomic<bool>> Cancel_;
    bool Done_ = false;
    TTimeLapseResult LastResult_;
};
