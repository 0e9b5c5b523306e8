#pragma once

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

// With no secret store, the secrets the settings need are asked for at
// start in one question that waits beside the window: nothing waits for it,
// and each secret goes to its user once the question is answered.
class TStartSecretsDialog final : public QDialog {
  public:
    explicit TStartSecretsDialog(QWidget* parent);
    // A hidden box for one secret, named `name`, under `label`.
    QLineEdit* AddSecret(const QString& name, const QString& label);
    bool Empty() const { return Form_->rowCount() == 0; }
    // What was typed into the box `name`; empty when the question was cancelled.
    QString Secret(const QString& name) const;

  private:
    QFormLayout* Form_;
};
