#include "provisioningplan.h"

#include "cardselector.h"

#include <QHash>

std::optional<bool> ProvisioningPlan::parseYesNo(const QString &text, bool &ok) {
    ok = true;
    const QString value = text.trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;
    if (value == QLatin1String("sim") || value == QLatin1String("yes") ||
        value == QLatin1String("1"))
        return true;
    if (value == QString::fromUtf8("não") || value == QLatin1String("nao") ||
        value == QLatin1String("no") || value == QLatin1String("0"))
        return false;
    ok = false;
    return std::nullopt;
}

QVector<CardRequest> ProvisioningPlan::requestsFromSheet(const QVector<SheetRow> &rows,
                                                         QVector<SheetError> &errors) {
    QVector<CardRequest> requests;
    for (const SheetRow &row : rows) {
        CardRequest request;
        request.line = row.line;
        request.serial = row.serial;
        request.mac = row.mac.trimmed();
        bool ok = true;
        request.change.dhcp = parseYesNo(row.dhcp, ok);
        if (!ok) {
            errors << SheetError{
                row.line, tr("dhcp \"%1\" is not one of sim, não, yes, no, 1, 0").arg(row.dhcp)};
            continue;
        }
        // An empty cell keeps the card's value.
        const auto given = [](const QString &cell) {
            return cell.isEmpty() ? std::nullopt : std::optional<QString>(cell);
        };
        request.change.ip = given(row.ip.trimmed());
        request.change.mask = given(row.mask.trimmed());
        request.change.gateway = given(row.gateway.trimmed());
        request.change.user = given(row.user);
        request.change.password = given(row.password);
        if (row.hasLogin) {
            request.loginUser = row.loginUser;
            request.loginPassword = row.loginPassword;
        }
        requests << request;
    }
    return requests;
}

ProvisioningPlan ProvisioningPlan::build(const QVector<CardRequest> &requests,
                                         const QVector<FoundCard> &cards) {
    ProvisioningPlan plan;
    QHash<QString, int> cardLines;    // card (MAC on interface) -> line of its first row
    QHash<quint32, int> addressLines; // static address -> line of its first row
    for (const CardRequest &request : requests) {
        QString error;
        const std::optional<CardSelector> selector =
            CardSelector::fromFields(request.serial, request.mac, error);
        std::optional<FoundCard> card;
        if (selector)
            card = selector->matchOne(cards, error);
        if (!card) {
            plan.m_errors << SheetError{request.line, error};
            continue;
        }
        const QString key = card->key();
        if (cardLines.contains(key)) {
            plan.m_errors << SheetError{request.line, tr("card %1 is already configured on line %2")
                                                          .arg(card->device->macText())
                                                          .arg(cardLines.value(key))};
            continue;
        }
        cardLines.insert(key, request.line);

        const SettingsRules::Outcome checked = SettingsRules::check(*card->device, request.change);
        if (checked.problem) {
            plan.m_errors << SheetError{
                request.line,
                tr("card %1: %2").arg(card->device->macText(), checked.problem->textWithField())};
            continue;
        }
        PlanEntry entry;
        entry.line = request.line;
        entry.card = *card;
        entry.before = *card->device;
        entry.after = checked.outgoing;
        if (entry.after.dhcpDisabled()) {
            const quint32 address = entry.after.ip();
            if (addressLines.contains(address)) {
                plan.m_errors << SheetError{request.line,
                                            tr("address %1 is already given to a card on line %2")
                                                .arg(entry.after.ipText())
                                                .arg(addressLines.value(address))};
                continue;
            }
            addressLines.insert(address, request.line);
        }
        entry.skip =
            CardSelector::loginProblem(entry.before, request.loginUser, request.loginPassword);
        plan.m_entries << entry;
    }
    return plan;
}
