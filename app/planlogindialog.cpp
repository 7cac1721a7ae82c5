#include "planlogindialog.h"

#include "credentialvalidator.h"
#include "ui_planlogindialog.h"

#include <QLayout>
#include <QPushButton>

PlanLoginDialog::PlanLoginDialog(const QString &user, const QStringList &cards, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::PlanLoginDialog>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("planLoginDialog"));
    // The names come from the cards: shown as plain text (the form says so).
    ui->cardsLabel->setText(tr("Placas protegidas pelo usuário %1:").arg(user) + QLatin1Char('\n') +
                            cards.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                            tr("Digite a senha"));
    ui->userEdit->setText(user);
    ui->userEdit->setValidator(new CredentialValidator(ui->userEdit));
    ui->passwordEdit->setValidator(new CredentialValidator(ui->passwordEdit));
    ui->passwordEdit->setFocus(Qt::OtherFocusReason);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // As tall as its rows, however many cards it names: no empty band under the buttons.
    resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                  : layout()->totalSizeHint().height());
}

PlanLoginDialog::~PlanLoginDialog() = default;

QString PlanLoginDialog::user() const {
    return ui->userEdit->text();
}

QString PlanLoginDialog::password() const {
    return ui->passwordEdit->text();
}
