/*
 * Shows a modal dialog that names the card in a plain-text line and has user and password fields,
 * each limited by a CredentialValidator. Once OK is pressed, the typed texts are compared with the
 * record's stored user and password.
 */
#include "loginprompt.h"

#include "cardline.h"
#include "cardrecord.h"
#include "credentialvalidator.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

LoginPrompt::Login LoginPrompt::ask(const CardRecord &record, QWidget *parent) {
    QDialog prompt(parent);
    prompt.setObjectName(QStringLiteral("loginPrompt"));
    // Every widget is a child of the dialog on the stack, so all of them go when ask returns;
    // their texts must be read before that.
    auto *form = new QFormLayout(&prompt);
    // The card asked about, by its own texts, which are never read as markup.
    auto *card = new QLabel(&prompt);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setTextFormat(Qt::PlainText);
    card->setText(CardLine::text(record));
    form->addRow(card);
    form->addRow(new QLabel(tr("Digite a senha"), &prompt));
    auto *user = new QLineEdit(&prompt);
    user->setObjectName(QStringLiteral("loginUser"));
    user->setValidator(new CredentialValidator(user));
    form->addRow(tr("Usuário"), user);
    auto *password = new QLineEdit(&prompt);
    password->setObjectName(QStringLiteral("loginPassword"));
    password->setValidator(new CredentialValidator(password));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Senha"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         Qt::Horizontal, &prompt);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &prompt, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &prompt, &QDialog::reject);

    // Cancel, Escape or the window's close button all reject, so no comparison is made.
    if (prompt.exec() != QDialog::Accepted)
        return Login::Cancelled;
    // Both texts must equal the record's exactly, case included; an empty field matches only an
    // empty stored value.
    const bool matches = user->text() == record.user() && password->text() == record.password();
    return matches ? Login::Matches : Login::DoesNotMatch;
}
