/*
 * Lets the installer pick found cards and number them from a first address, recomputing the result
 * on every edit of the form. The constructor fills the cards table. It then connects every field,
 * the order combo and the check boxes to refresh. refresh reads the form through request, gathers
 * the checked cards in the chosen order through checkedCards, asks AddressBatch::assign for an
 * outcome and redraws the preview. m_request and m_outcome keep the last result, which
 * plannedCards turns into the plan after finishWith has closed the dialog with the chosen button.
 */
#include "addressbatchdialog.h"
#include "ui_addressbatchdialog.h"

#include "ipv4validator.h"
#include "settingsrules.h"
#include "sitewarnings.h"

#include <QPushButton>
#include <QRegExpValidator>

namespace {

enum CardColumn { SerialColumn, MacColumn, IpColumn, WarningColumn };
enum PreviewColumn { CardPreview, NowPreview, PlannedPreview };

// Every table cell is made read-only this way; fillCards adds a check box to the serial cell
// alone.
QTableWidgetItem *cell(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// m_listed is ordered as listed and drives the table rows, while m_all keeps the search's list as
// given and supplies the addresses already in use.
AddressBatchDialog::AddressBatchDialog(const QVector<FoundCard> &listed,
                                       const HostNetworks &networks,
                                       const QSet<quint32> &planAddresses, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::AddressBatchDialog>()),
      m_listed(AddressBatch::ordered(listed, AddressBatch::Order::Listed)), m_all(listed),
      m_networks(networks), m_planAddresses(planAddresses) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("addressBatchDialog"));
    for (QLineEdit *edit : {ui->firstEdit, ui->maskEdit, ui->gatewayEdit})
        edit->setValidator(Ipv4Validator::createValidator(edit));
    ui->skipEdit->setPlaceholderText(tr("Ex.: 10.0.0.20-10.0.0.29, 10.0.0.40"));
    ui->orderCombo->addItems({tr("Número de série"), tr("MAC"), tr("Como listadas")});
    ui->previewTable->setColumnCount(3);
    ui->previewTable->setHorizontalHeaderLabels(
        {tr("Placa"), tr("Endereço atual"), tr("Endereço planejado")});
    // The table is filled before any signal is connected, so filling it calls no refresh; the
    // refresh at the end then shows the starting preview and message.
    fillCards();
    for (QLineEdit *edit : {ui->firstEdit, ui->maskEdit, ui->gatewayEdit, ui->skipEdit})
        connect(edit, &QLineEdit::textChanged, this, &AddressBatchDialog::refresh);
    connect(ui->orderCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AddressBatchDialog::refresh);
    connect(ui->cardsTable, &QTableWidget::itemChanged, this, &AddressBatchDialog::refresh);
    // Apply and Save both accept the dialog; only m_choice tells them apart.
    connect(ui->applyButton, &QPushButton::clicked, this, [this] { finishWith(Choice::Apply); });
    connect(ui->saveButton, &QPushButton::clicked, this, [this] { finishWith(Choice::Save); });
    connect(ui->cancelButton, &QPushButton::clicked, this, [this] { finishWith(Choice::Cancel); });
    refresh();
}

AddressBatchDialog::~AddressBatchDialog() = default;

void AddressBatchDialog::fillCards() {
    // Checked at first: the cards that need an address (no address, an address another
    // card or this computer has, outside the network of their port).
    const QVector<QVector<SiteWarning>> warnings = SiteWarnings::of(m_listed, m_networks);
    ui->cardsTable->setColumnCount(4);
    ui->cardsTable->setHorizontalHeaderLabels(
        {tr("Número de série"), tr("MAC"), tr("IP"), tr("Aviso")});
    ui->cardsTable->setRowCount(m_listed.size());
    const QSignalBlocker quiet(ui->cardsTable);
    // Row n of the table and warnings.at(n) both describe m_listed.at(n); checkedCards relies on
    // that match when it reads the check boxes back.
    for (int row = 0; row < m_listed.size(); ++row) {
        const CardRecord &record = *m_listed.at(row).record;
        QTableWidgetItem *serial = cell(record.serialNumber());
        serial->setFlags(serial->flags() | Qt::ItemIsUserCheckable);
        serial->setCheckState(warnings.at(row).isEmpty() ? Qt::Unchecked : Qt::Checked);
        ui->cardsTable->setItem(row, SerialColumn, serial);
        ui->cardsTable->setItem(row, MacColumn, cell(record.macText()));
        ui->cardsTable->setItem(row, IpColumn, cell(record.ipText()));
        QStringList sentences;
        for (const SiteWarning &warning : warnings.at(row))
            sentences << SiteWarnings::sentence(warning, record);
        ui->cardsTable->setItem(row, WarningColumn, cell(sentences.join(QStringLiteral("; "))));
    }
    ui->cardsTable->resizeColumnsToContents();
}

QVector<FoundCard> AddressBatchDialog::checkedCards() const {
    QVector<FoundCard> cards;
    for (int row = 0; row < m_listed.size(); ++row) {
        if (ui->cardsTable->item(row, SerialColumn)->checkState() == Qt::Checked)
            cards << m_listed.at(row);
    }
    // The array follows the combo's item order (serial, MAC, as listed); qBound turns the index
    // -1, which a combo gives with no current item, into the first order.
    const AddressBatch::Order orders[] = {AddressBatch::Order::Serial, AddressBatch::Order::Mac,
                                          AddressBatch::Order::Listed};
    return AddressBatch::ordered(cards, orders[qBound(0, ui->orderCombo->currentIndex(), 2)]);
}

// The checks run in a fixed order, and the first that fails sets problem and returns nothing: a
// missing first address or mask, an unusable mask, a first address past the last host, a gateway
// outside the network, an unreadable skip list.
std::optional<AddressBatch::Request> AddressBatchDialog::request(QString &problem) const {
    const std::optional<quint32> first = CardRecord::parseIpv4(ui->firstEdit->text());
    const std::optional<quint32> mask = CardRecord::parseIpv4(ui->maskEdit->text());
    if (!first || !mask) {
        problem = tr("Informe o primeiro endereço e a máscara de rede.");
        return std::nullopt;
    }
    if (!SettingsRules::isUsableMask(*mask)) {
        problem = tr("Máscara de rede inválida");
        return std::nullopt;
    }
    AddressBatch::Request request;
    request.first = *first;
    request.mask = *mask;
    // Rejects a first address above the range's last host, which is the broadcast case the message
    // names.
    if (AddressBatch::lastHost(request) < request.first) {
        problem = tr("O primeiro endereço é o endereço de broadcast da rede.");
        return std::nullopt;
    }
    // An empty gateway field leaves request.gateway unset instead of failing.
    if (!ui->gatewayEdit->text().isEmpty()) {
        const std::optional<quint32> gateway = CardRecord::parseIpv4(ui->gatewayEdit->text());
        if (!gateway || (*gateway & *mask) != (*first & *mask)) {
            problem = tr("O gateway deve estar na rede do primeiro endereço.");
            return std::nullopt;
        }
        request.gateway = gateway;
    }
    const std::optional<QVector<AddressBatch::Range>> skip =
        AddressBatch::parseRanges(ui->skipEdit->text());
    if (!skip) {
        problem = tr("Pular: informe endereços ou faixas A-B separados por vírgulas.");
        return std::nullopt;
    }
    request.leftOut = *skip;
    return request;
}

// m_outcome is reset on every call, so a form that turns invalid leaves no old assignments to
// enable the buttons or feed plannedCards.
void AddressBatchDialog::refresh() {
    QString problem;
    m_request = request(problem);
    m_outcome = AddressBatch::Outcome();
    const QVector<FoundCard> cards = checkedCards();
    // A valid form with nothing checked still gets a message, so the buttons stay off with a
    // reason shown.
    if (m_request && cards.isEmpty())
        problem = tr("Marque as placas a endereçar.");
    if (m_request && !cards.isEmpty()) {
        AddressBatch::InUse inUse;
        inUse.listed = m_all;
        // The addresses in use are built from m_all, not just the checked cards, together with
        // this computer's own addresses and the open plan's rows.
        inUse.computer = AddressBatch::ownAddresses(m_networks, m_all);
        inUse.plan = m_planAddresses;
        m_outcome = AddressBatch::assign(cards, *m_request, inUse);
        // For example, 3 free addresses for 5 cards that need one produce the message with 3 and
        // 5, and the non-empty message keeps both buttons off.
        if (m_outcome.ranOut())
            problem = tr("A faixa tem %1 endereço(s) livre(s) e %2 placa(s) precisam de um.")
                          .arg(m_outcome.addressesFree)
                          .arg(m_outcome.cardsNeeding);
    }
    showPreview(m_outcome);
    ui->messageLabel->setText(problem);
    // Ready needs an empty message and at least one assignment; a ran-out outcome always sets a
    // message, so it can never enable the buttons.
    const bool ready = problem.isEmpty() && !m_outcome.assignments.isEmpty();
    ui->applyButton->setEnabled(ready);
    ui->saveButton->setEnabled(ready);
}

void AddressBatchDialog::showPreview(const AddressBatch::Outcome &outcome) {
    // The cards with their addresses and the addresses skipped, in the order of the
    // addresses.
    struct Line {
        // The sort key; cells holds the three column texts in PreviewColumn order.
        quint32 address;
        QStringList cells;
    };
    QVector<Line> lines;
    for (const AddressBatch::Assignment &assignment : outcome.assignments)
        lines << Line{assignment.address,
                      {SiteWarnings::cardName(*assignment.card.record),
                       assignment.card.record->ipText(),
                       CardRecord::ipv4ToText(assignment.address)}};
    // Skipped addresses are listed only next to assignments, so an empty outcome gives an empty
    // table. A skipped row has an empty card cell, the address in the current-address column and
    // its reason in the planned column.
    if (!outcome.assignments.isEmpty()) {
        for (const AddressBatch::Skipped &skipped : outcome.skipped)
            lines << Line{
                skipped.address,
                {QString(), CardRecord::ipv4ToText(skipped.address), reasonText(skipped)}};
    }
    // stable_sort keeps an assignment, appended first, ahead of a skipped line with the same
    // address.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.address < b.address; });
    ui->previewTable->setRowCount(lines.size());
    for (int row = 0; row < lines.size(); ++row) {
        for (int column = 0; column < 3; ++column)
            ui->previewTable->setItem(row, column, cell(lines.at(row).cells.at(column)));
    }
}

QString AddressBatchDialog::reasonText(const AddressBatch::Skipped &skipped) {
    using Skip = AddressBatch::Skip;
    switch (skipped.reason) {
    case Skip::NetworkAddress:
        return tr("Pulado: endereço da rede");
    case Skip::Broadcast:
        return tr("Pulado: endereço de broadcast");
    case Skip::Gateway:
        return tr("Pulado: gateway");
    case Skip::ThisComputer:
        return tr("Pulado: endereço deste computador");
    // A skipped card without a record is named with an empty text.
    case Skip::Card:
        return tr("Pulado: placa %1")
            .arg(skipped.card.record ? SiteWarnings::cardName(*skipped.card.record) : QString());
    case Skip::Plan:
        return tr("Pulado: linha do planejamento");
    case Skip::Seen:
        return tr("Pulado: visto neste local nos últimos 30 dias");
    case Skip::LeftOut:
        return tr("Pulado: em Pular");
    case Skip::Answered:
        return tr("Pulado: um equipamento da rede responde por ele");
    }
    // Reached only for a reason value outside the cases above.
    return QString();
}

// Empty unless the last refresh gave a valid request and the range did not run out; otherwise
// AddressBatch::planned builds the cards from the kept outcome and request.
QVector<FoundCard> AddressBatchDialog::plannedCards() const {
    if (!m_request || m_outcome.ranOut())
        return {};
    return AddressBatch::planned(m_outcome, *m_request);
}

// m_choice is set before accept or reject, so choice() already holds it when exec returns.
void AddressBatchDialog::finishWith(Choice choice) {
    m_choice = choice;
    if (choice == Choice::Cancel)
        reject();
    else
        accept();
}
