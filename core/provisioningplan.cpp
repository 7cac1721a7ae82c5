#include "provisioningplan.h"

#include "cardindex.h"
#include "cardselector.h"
#include "failuretext.h"

#include <QHash>

ProvisioningPlan ProvisioningPlan::build(const QVector<CardRequest> &requests,
                                         const QVector<FoundCard> &cards, const SettingsSite &site,
                                         const PlanOptions &options) {
    ProvisioningPlan plan;
    QHash<QString, int> cardLines;    // card (MAC on interface) -> line of its first row
    QHash<quint32, int> addressLines; // static address -> line of its first row
    QVector<SettingsChange> changes;  // the change of each entry
    const CardIndex index(cards);
    for (const CardRequest &request : requests) {
        QString error;
        const std::optional<CardSelector> selector =
            CardSelector::fromFields(request.serial, request.mac, error);
        const QVector<FoundCard> candidates = index.candidates(request.serial, request.mac);
        std::optional<FoundCard> card;
        if (selector && options.allowMissing && selector->matches(candidates).isEmpty()) {
            plan.m_entries << missing(request);
            changes << request.change;
            continue;
        }
        if (selector)
            card = selector->matchOne(candidates, error);
        if (!card) {
            plan.m_errors << SheetError{request.line, error};
            continue;
        }
        const QString key = card->key();
        if (cardLines.contains(key)) {
            plan.m_errors << SheetError{request.line, tr("card %1 is already configured on line %2")
                                                          .arg(card->record->macText())
                                                          .arg(cardLines.value(key))};
            continue;
        }
        cardLines.insert(key, request.line);

        // A card with conflicting replies is held before any rule: which record to judge
        // the row against cannot be told, and nothing goes to it anyway.
        if (card->hasConflictingReplies()) {
            PlanEntry entry = entryOf(request.line, *card, *card->record);
            hold(entry, request, options);
            plan.m_entries << entry;
            changes << request.change;
            continue;
        }
        const SettingsRules::Outcome checked = SettingsRules::check(*card->record, request.change);
        if (checked.problem) {
            plan.m_errors << refusal(request.line, *card, *checked.problem);
            continue;
        }
        PlanEntry entry = entryOf(request.line, *card, checked.outgoing);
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
        hold(entry, request, options);
        plan.m_entries << entry;
        changes << request.change;
    }
    plan.checkSite(changes, site);
    return plan;
}

PlanEntry ProvisioningPlan::entryOf(int line, const FoundCard &card, const CardRecord &after) {
    PlanEntry entry;
    entry.line = line;
    entry.serial = card.record->serialNumber();
    entry.mac = card.record->macText();
    entry.card = card;
    entry.before = *card.record;
    entry.after = after;
    return entry;
}

PlanEntry ProvisioningPlan::missing(const CardRequest &request) {
    PlanEntry entry;
    entry.line = request.line;
    entry.hold = PlanEntry::Hold::Missing;
    entry.serial = request.serial;
    entry.mac = request.mac;
    if (const std::optional<MacAddress> mac = CardSelector::parseMac(request.mac))
        entry.mac = CardRecord::macToText(*mac);
    return entry;
}

void ProvisioningPlan::hold(PlanEntry &entry, const CardRequest &request,
                            const PlanOptions &options) {
    // A card whose search brought more than one record gets nothing: which sender is the
    // card, and what it has, cannot be told.
    if (entry.card.hasConflictingReplies()) {
        entry.hold = PlanEntry::Hold::ConflictingReplies;
        entry.skip = FailureText::conflictingReplies();
        return;
    }
    // A card that has its settings already needs neither a command nor a login.
    if (options.leaveUnchanged &&
        SettingsRules::changedSettings(entry.before, entry.after).isEmpty()) {
        entry.hold = PlanEntry::Hold::Unchanged;
        return;
    }
    const bool rowLogin = request.loginUser.has_value() || request.loginPassword.has_value();
    std::optional<QString> user = rowLogin ? request.loginUser : options.loginUser;
    std::optional<QString> password = rowLogin ? request.loginPassword : options.loginPassword;
    // A row that names the login's user and leaves its password to the installer (as
    // the sheet of list --as-plan does) takes the password given for that user.
    if (rowLogin && password.value_or(QString()).isEmpty() && options.loginUser &&
        options.loginPassword && user.value_or(*options.loginUser) == *options.loginUser) {
        user = options.loginUser;
        password = options.loginPassword;
    }
    entry.skip = CardSelector::loginProblem(entry.before, user, password);
    if (!entry.skip)
        return;
    entry.hold = options.refuseWrongLogin && user && password ? PlanEntry::Hold::WrongLogin
                                                              : PlanEntry::Hold::NoLogin;
}

void ProvisioningPlan::serveLogin(PlanEntry &entry, const QString &user, const QString &password) {
    if (entry.hold != PlanEntry::Hold::NoLogin)
        return;
    entry.skip = CardSelector::loginProblem(entry.before, user, password);
    entry.hold = entry.skip ? PlanEntry::Hold::WrongLogin : PlanEntry::Hold::None;
}

SheetError ProvisioningPlan::refusal(int line, const FoundCard &card,
                                     const SettingsProblem &problem) {
    return SheetError{line, tr("card %1: %2").arg(card.record->macText(), problem.textWithField())};
}

void ProvisioningPlan::checkSite(const QVector<SettingsChange> &changes, const SettingsSite &site) {
    // The site as the plan leaves it: a card given a static address by an entry holds
    // that one instead of its own (so two cards may swap addresses). A card skipped, or
    // one going to DHCP (whose server may hand it the address it has), keeps its own.
    SettingsSite planned{site.cards, site.networks};
    QHash<QString, int> plannedIndex; // card key -> index in planned.cards
    for (int i = 0; i < planned.cards.size(); ++i)
        plannedIndex.insert(planned.cards.at(i).key(), i);
    for (const PlanEntry &entry : qAsConst(m_entries)) {
        if (!entry.card.record || entry.skip || !entry.after.dhcpDisabled())
            continue;
        const auto found = plannedIndex.constFind(entry.card.key());
        auto record = std::make_shared<CardRecord>(*entry.card.record);
        record->setIp(entry.after.ip());
        if (found != plannedIndex.constEnd())
            planned.cards[*found].record = record;
        else
            planned.cards << FoundCard{record, entry.card.interfaceName};
    }
    QVector<PlanEntry> kept;
    for (int i = 0; i < m_entries.size(); ++i) {
        PlanEntry entry = m_entries.at(i);
        if (!entry.card.record || entry.hold == PlanEntry::Hold::ConflictingReplies) {
            kept << entry; // missing, or held for its replies: nothing to check it against
            continue;
        }
        const SettingsRules::Outcome checked =
            SettingsRules::check(entry.card, changes.at(i), planned);
        if (checked.problem) {
            m_errors << refusal(entry.line, entry.card, *checked.problem);
            continue;
        }
        if (!entry.skip)
            entry.outsideNote = SettingsRules::outsideNote(entry.card, entry.after, site.networks);
        kept << entry;
    }
    m_entries = kept;
}
