/*
 * Turns a list of card requests into a plan in one pass: each request is matched to exactly one
 * found card, checked against the settings rules, and either becomes a PlanEntry or adds a
 * SheetError carrying its line. Two hash maps kept across the loop catch a second row for the same
 * card and a second card given the same static address. A login mismatch does not fail the plan;
 * it marks the entry as skipped.
 */
#include "provisioningplan.h"

#include "cardselector.h"

#include <QHash>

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
        // A selector that cannot be built and a card that is not matched both end here, with error
        // set by whichever call failed.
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
        // The card is claimed as soon as it is matched, before the rules check, so a later row for
        // it is reported as a duplicate even when this row is refused.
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
        // Only static addresses are compared, and an address is claimed only by an entry that
        // passed the rules; cards on DHCP are never checked against each other.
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
        // A login problem keeps the entry in the plan with skip set, so the run stays valid and
        // only this card gets nothing.
        entry.skip =
            CardSelector::loginProblem(entry.before, request.loginUser, request.loginPassword);
        plan.m_entries << entry;
    }
    return plan;
}
