/*
 * A non-modal dialog that gathers secrets: a note, a form of hidden boxes added by AddSecret, and
 * OK and Cancel buttons. Secret looks a box up by its object name once the dialog is answered.
 */
#include "StartSecretsDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

TStartSecretsDialog::TStartSecretsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StartSecretsDialog"));
    setWindowTitle(QStringLiteral("Secrets"));
    // Because the dialog is non-modal, show() returns at once and the main window stays usable
    // beside it.
    setWindowModality(Qt::NonModal);
    auto* note = new QLabel(QStringLiteral(
        "No secret store runs: the secrets are kept until Fotello ends. Capture runs "
        "meanwhile; what needs a secret starts once it is given."));
    note->setWordWrap(true);
    Form_ = new QFormLayout;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(Form_);
    layout->addWidget(buttons);
}

QLineEdit* TStartSecretsDialog::AddSecret(const QString& name, const QString& label) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    Form_->addRow(label, edit);
    return edit;
}

QString TStartSecretsDialog::Secret(const QString& name) const {
    // Before any answer the result is Rejected, so nothing typed is returned until OK is pressed.
    if (result() != QDialog::Accepted) return {};
    // The boxes belong to the dialog through the form layout, so a search by object name finds
    // them; an unknown name gives an empty string.
    const auto* edit = findChild<QLineEdit*>(name);
    return edit ? edit->text() : QString();
}
