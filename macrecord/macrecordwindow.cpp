#include "macrecordwindow.h"

#include "cardcommand.h"
#include "serialmac.h"
#include "ui_macrecordwindow.h"

MacRecordWindow::MacRecordWindow(CardLink &link, QWidget *parent)
    : CardWindow(link, ServiceMessage::Kind::Notice, Effect::MayChangeCards, parent),
      ui(std::make_unique<Ui::MacRecordWindow>()) {
    ui->setupUi(this);
    connect(ui->okButton, &QPushButton::clicked, this, &MacRecordWindow::onOkClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->serialEdit, &QLineEdit::textChanged, this, &MacRecordWindow::onSerialChanged);
}

MacRecordWindow::~MacRecordWindow() = default;

void MacRecordWindow::cardAttached(const CardRecord *card) {
    if (card == nullptr)
        return;
    ui->macLabel->setText(tr("OLD MAC:  ") + card->macText());
    // Emptying a filled entry runs the text-change rule, which replaces the old MAC.
    ui->serialEdit->setText(QString());
    ui->serialEdit->setFocus();
}

void MacRecordWindow::onSerialChanged(const QString &text) {
    const std::optional<int> value = SerialMac::entryValue(text);
    if (value) {
        ui->okButton->setEnabled(true);
        ui->macLabel->setStyleSheet(QStringLiteral("color: green"));
        ui->statusLight->setStyleSheet(QStringLiteral("background-color: rgb(0, 255, 0);"));
        ui->macLabel->setText(tr("MAC: ") + CardRecord::macToText(SerialMac::derive(*value)));
    } else {
        ui->macLabel->setText(tr("Número de série inválido"));
        ui->macLabel->setStyleSheet(QStringLiteral("color: red"));
        ui->statusLight->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
        ui->okButton->setEnabled(false);
    }
}

void MacRecordWindow::onOkClicked() {
    // One write at a time: a press while one runs, or while its outcome is shown,
    // starts nothing.
    if (busy())
        return;

    const std::optional<int> value = SerialMac::entryValue(ui->serialEdit->text().right(6));
    if (!value) {
        message().show(tr("Número de série inválido"), ServiceMessage::Tone::RejectedEntry);
        return;
    }
    writtenMac = SerialMac::derive(*value);
    // Without a card nothing is sent (there is no destination address); the outcome
    // comes to commandFinished().
    sendToCard(CMD_WRITE_IDENTITY, SerialMac::writeRecord(*value));
}

void MacRecordWindow::commandFinished(const CommandResult &result) {
    if (result.done) {
        markCardsMayHaveChanged();
        // The card answers at its new address from now on.
        command().setTargetMac(writtenMac);
        close();
    } else {
        clearRefreshPending();
    }
    message().showOutcome(result);
}
