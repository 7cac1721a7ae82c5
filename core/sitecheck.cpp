/*
 * Keeps each card's warnings and plan verdict current as cards come, change and go, by judging
 * again only what a change touches. m_cards holds each card with its arrival number, warnings and
 * claiming row, and m_order gives the arrival order. m_byAddress groups keys by address so
 * duplicates are found per address, and m_rowsByMac and m_rowsBySerial find the plan rows that
 * name a record. put and remove take a card off its old address and rows, put it on the new ones,
 * then call judgeAddress and judgeRows on what they touched; setPlan rebuilds the rows and judges
 * them all. A key must be in m_cards before it joins an address group or a row, because ordering
 * reads its arrival number from there.
 */
#include "sitecheck.h"

#include "cardtexts.h"

#include <algorithm>

namespace {

// Gives the keys in the set's own iteration order, which is arbitrary, each key once.
QVector<QString> keysOf(const QSet<QString> &set) {
    return QVector<QString>(set.cbegin(), set.cend());
}

} // namespace

// Networks and plan are set while no card is listed, so put then judges each card once against
// both.
SiteCheck SiteCheck::of(const QVector<FoundCard> &cards, const HostNetworks &networks,
                        std::optional<SitePlan> plan) {
    SiteCheck check;
    check.setNetworks(networks);
    check.setPlan(std::move(plan));
    check.put(cards);
    return check;
}

// Keeps `keys` sorted by arrival number. Example: keys numbered 2, 5 and 9, and a new key numbered
// 7: 7 is not after 9, so lower_bound finds the first key not below 7, the one numbered 9, and the
// new key goes before it, giving 2, 5, 7, 9.
void SiteCheck::insertOrdered(QVector<QString> &keys, const QString &key) const {
    const qint64 order = orderOf(key);
    // The newest card goes last: most often no search at all.
    if (keys.isEmpty() || orderOf(keys.last()) < order) {
        keys.append(key);
        return;
    }
    const auto at = std::lower_bound(
        keys.begin(), keys.end(), order,
        [this](const QString &other, qint64 value) { return orderOf(other) < value; });
    keys.insert(at, key);
}

// A key not listed counts as 0, the first number m_next hands out, so it sorts with the oldest.
qint64 SiteCheck::orderOf(const QString &key) const {
    const auto found = m_cards.constFind(key);
    return found == m_cards.constEnd() ? 0 : found->order;
}

// Address 0 joins no group, so m_byAddress never has an entry for 0.
void SiteCheck::addToAddress(const QString &key) {
    const auto found = m_cards.constFind(key);
    const quint32 address = found == m_cards.constEnd() ? 0 : found->card.record->ip();
    if (address != 0)
        insertOrdered(m_byAddress[address], key);
}

// An emptied group is erased, so each group left holds at least one card and setNetworks judges no
// empty one.
void SiteCheck::removeFromAddress(const QString &key, quint32 address) {
    const auto group = m_byAddress.find(address);
    if (group == m_byAddress.end())
        return;
    group->removeOne(key);
    if (group->isEmpty())
        m_byAddress.erase(group);
}

// Copies the group, then gives each card on the address its warnings with the names of the other
// cards there. Example: A and B share an address, so A is warned with B's name and B with A's;
// once B goes, A is judged with no name.
void SiteCheck::judgeAddress(quint32 address, QSet<QString> &changed) {
    const QVector<QString> keys = m_byAddress.value(address);
    for (const QString &key : keys) {
        Entry &entry = m_cards[key];
        QStringList others;
        for (const QString &other : keys) {
            if (other != key)
                others << SiteWarnings::cardName(*m_cards.constFind(other)->card.record);
        }
        entry.warnings = SiteWarnings::ofCard(entry.card, others, m_networks);
        changed.insert(key);
    }
}

// A card already listed is taken off its rows and address using its old record first, because the
// new record's MAC, serial or address may differ; its old rows and address are judged too, so
// cards it leaves lose their warnings or claims.
QVector<QString> SiteCheck::put(const QVector<FoundCard> &cards) {
    QSet<QString> changed;
    QSet<quint32> addresses;
    QSet<int> rows;
    QSet<QString> putKeys;
    putKeys.reserve(cards.size());
    for (const FoundCard &card : cards) {
        const QString key = card.key();
        putKeys.insert(key);
        auto found = m_cards.find(key);
        if (found == m_cards.end()) {
            // A new card takes the next arrival number, which m_order maps back to its key; a card
            // that answers again keeps its first number, so the list order stays.
            found = m_cards.insert(key, Entry{card, m_next, {}, -1});
            m_order.insert(m_next++, key);
        } else {
            const CardRecord &old = *found->card.record;
            const quint32 oldAddress = old.ip();
            const QVector<int> oldRows = rowsNaming(old);
            placeInRows(key, oldRows, false);
            for (int row : oldRows)
                rows.insert(row);
            removeFromAddress(key, oldAddress);
            addresses.insert(oldAddress);
            found->card = card;
        }
        addToAddress(key);
        addresses.insert(card.record->ip());
        const QVector<int> newRows = rowsNaming(*card.record);
        placeInRows(key, newRows, true);
        for (int row : newRows)
            rows.insert(row);
        // judgeAddress skips address 0, so a card without an address gets its warnings here, with
        // no other card named.
        if (card.record->ip() == 0) {
            found->warnings = SiteWarnings::ofCard(card, {}, m_networks);
            changed.insert(key);
        }
    }
    for (quint32 address : qAsConst(addresses)) {
        if (address != 0)
            judgeAddress(address, changed);
    }
    judgeRows(rows, putKeys, changed);
    changed += putKeys;
    return keysOf(changed);
}

// Each card is taken off its rows and address group before it is erased; then what it left is
// judged: the cards sharing its address and the rows that named it. Keys not listed are skipped.
QVector<QString> SiteCheck::remove(const QVector<QString> &keys) {
    QSet<QString> changed;
    QSet<quint32> addresses;
    QSet<int> rows;
    for (const QString &key : keys) {
        const auto found = m_cards.find(key);
        if (found == m_cards.end())
            continue;
        const QVector<int> named = rowsNaming(*found->card.record);
        placeInRows(key, named, false);
        for (int row : named)
            rows.insert(row);
        removeFromAddress(key, found->card.record->ip());
        addresses.insert(found->card.record->ip());
        m_order.remove(found->order);
        m_cards.erase(found);
    }
    for (quint32 address : qAsConst(addresses)) {
        if (address != 0)
            judgeAddress(address, changed);
    }
    judgeRows(rows, {}, changed);
    // The removed keys leave the answer, as they have no warnings or verdict any more.
    for (const QString &key : keys)
        changed.remove(key);
    return keysOf(changed);
}

QVector<QString> SiteCheck::setNetworks(const HostNetworks &networks) {
    if (networks == m_networks)
        return {}; // the same networks: every card's warnings stand
    m_networks = networks;
    QSet<QString> changed;
    // Cards without an address are judged alone here and every address group next, so each card is
    // judged once; every key is returned, in arrival order.
    for (auto it = m_cards.begin(); it != m_cards.end(); ++it) {
        if (it->card.record->ip() == 0)
            it->warnings = SiteWarnings::ofCard(it->card, {}, m_networks);
    }
    for (auto it = m_byAddress.cbegin(); it != m_byAddress.cend(); ++it)
        judgeAddress(it.key(), changed);
    return m_order.values().toVector();
}

// Rebuilds the row indexes and drops every claim, since row numbers refer to the old plan. A
// request whose selector cannot be built gets no row, so row indexes count the usable requests
// only, in plan order.
QVector<QString> SiteCheck::setPlan(std::optional<SitePlan> plan) {
    m_plan = std::move(plan);
    m_rows.clear();
    m_rowsByMac.clear();
    m_rowsBySerial.clear();
    for (Entry &entry : m_cards)
        entry.claimedBy = -1;
    if (m_plan) {
        for (const CardRequest &request : m_plan->requests()) {
            Row row;
            row.request = request;
            QString error;
            row.selector = CardSelector::fromFields(request.serial, request.mac, error);
            if (!row.selector)
                continue; // refused when the plan was read
            const int index = m_rows.size();
            // A row with a MAC is found by the MAC alone, one without by its serial; each row sits
            // in one index, so rowsNaming gives a row at most once.
            const std::optional<MacAddress> mac = CardSelector::parseMac(request.mac);
            if (mac)
                m_rowsByMac[CardRecord::macToNumber(*mac)].append(index);
            else
                m_rowsBySerial[request.serial].append(index);
            m_rows << row;
        }
        // Cards are placed in arrival order, then every row is judged, as each claim is decided
        // afresh.
        for (auto it = m_order.cbegin(); it != m_order.cend(); ++it)
            placeInRows(it.value(), rowsNaming(*m_cards.value(it.value()).card.record), true);
        QSet<int> all;
        for (int row = 0; row < m_rows.size(); ++row)
            all.insert(row);
        QSet<QString> changed;
        judgeRows(all, {}, changed);
    }
    return m_order.values().toVector();
}

// Drops every card but keeps the plan rows; judged again with no card, each row ends as one that
// names none, as missing() lists. The networks and the arrival counter stay.
void SiteCheck::clear() {
    m_cards.clear();
    m_order.clear();
    m_byAddress.clear();
    for (Row &row : m_rows)
        row.matched.clear();
    QSet<int> all;
    for (int row = 0; row < m_rows.size(); ++row)
        all.insert(row);
    QSet<QString> changed;
    judgeRows(all, {}, changed);
}

QVector<int> SiteCheck::rowsNaming(const CardRecord &record) const {
    if (m_rows.isEmpty())
        return {}; // no plan: no row names a card
    QVector<int> rows = m_rowsByMac.value(CardRecord::macToNumber(record.mac()));
    rows += m_rowsBySerial.value(record.serialNumber());
    return rows;
}

// With `present`, adds the key to each row in arrival order unless it is there already; otherwise
// removes it.
void SiteCheck::placeInRows(const QString &key, const QVector<int> &rows, bool present) {
    for (int row : rows) {
        QVector<QString> &matched = m_rows[row].matched;
        if (!present)
            matched.removeOne(key);
        else if (!matched.contains(key))
            insertOrdered(matched, key);
    }
}

void SiteCheck::judgeRows(QSet<int> rows, QSet<QString> cards, QSet<QString> &changed) {
    // Which row claims a card depends on every row that names it: the cards of the rows
    // touched (and `cards`, which came or changed) get their claim anew, and every row
    // naming them is judged again.
    for (int row : qAsConst(rows)) {
        for (const QString &key : m_rows.at(row).matched)
            cards.insert(key);
    }
    for (const QString &key : qAsConst(cards)) {
        const auto found = m_cards.find(key);
        if (found == m_cards.end())
            continue; // gone
        Entry &entry = *found;
        // The claim is found anew: of the rows naming this card, the lowest index that names it
        // alone. Example: rows 3 and 7 both name card K alone, so K is claimed by 3, and row 7,
        // judged below, is refused as already planned on row 3's line.
        const int before = entry.claimedBy;
        entry.claimedBy = -1;
        const QVector<int> naming = rowsNaming(*entry.card.record);
        for (int row : naming) {
            // Every row naming the card is judged again, since whether it is refused depends on
            // this claim.
            rows.insert(row);
            if (m_rows.at(row).matched.size() == 1 && m_rows.at(row).matched.first() == key &&
                (entry.claimedBy < 0 || row < entry.claimedBy))
                entry.claimedBy = row;
        }
        // The row that claimed the card before is judged too, as it may have lost it.
        if (before >= 0)
            rows.insert(before);
        changed.insert(key);
    }
    for (int row : qAsConst(rows))
        judgeRow(row);
}

void SiteCheck::judgeRow(int index) {
    Row &row = m_rows[index];
    row.fault.reset();
    row.result = PlanResult();
    const CardRequest &request = row.request;
    // No card: the row's own serial, MAC and settings, as SitePlan::compare records a row that
    // finds none.
    if (row.matched.isEmpty()) {
        row.result.line = request.line;
        row.result.serial = request.serial;
        row.result.mac = request.mac;
        row.result.planned = request.change;
        return;
    }
    QVector<FoundCard> named;
    for (const QString &key : qAsConst(row.matched))
        named << m_cards.value(key).card;
    const int claimedBy = m_cards.value(row.matched.first()).claimedBy;
    // Several cards, or one card claimed by another row, refuse the row: with a claim and one card
    // chosen, the message names the claiming row's line; otherwise it is the selector's own error.
    if (named.size() > 1 || (claimedBy >= 0 && claimedBy != index)) {
        QString error;
        const std::optional<FoundCard> one = row.selector->matchOne(named, error);
        if (one && claimedBy >= 0)
            error = SitePlan::alreadyPlanned(*one, m_rows.at(claimedBy).request.line);
        row.fault = SheetError{request.line, error};
        return;
    }
    // One card, claimed by this row: the settings rules give either a result or a fault.
    row.result = SitePlan::judge(request, named.first(), row.fault);
}

// m_order is keyed by arrival number, so iterating it gives first-arrival order.
QVector<FoundCard> SiteCheck::cards() const {
    QVector<FoundCard> cards;
    cards.reserve(m_order.size());
    for (const QString &key : m_order)
        cards << m_cards.value(key).card;
    return cards;
}

QVector<SiteWarning> SiteCheck::warningsOf(const QString &key) const {
    return m_cards.value(key).warnings;
}

// No plan gives NoPlan; a card not listed, or claimed by no row, is Unexpected. A claimed card
// takes its row's line and its fault or result.
PlanVerdict SiteCheck::verdictOf(const QString &key) const {
    PlanVerdict verdict;
    if (!m_plan)
        return verdict;
    const auto found = m_cards.constFind(key);
    verdict.kind = PlanVerdict::Unexpected;
    if (found == m_cards.constEnd() || found->claimedBy < 0)
        return verdict;
    const Row &row = m_rows.at(found->claimedBy);
    verdict.line = row.request.line;
    if (row.fault) {
        verdict.kind = PlanVerdict::Refused;
        verdict.fault = row.fault->message;
        return verdict;
    }
    verdict.kind =
        row.result.kind == PlanResult::AsPlanned ? PlanVerdict::AsPlanned : PlanVerdict::Differs;
    QStringList names;
    // The differing settings' JSON names, given to CardTexts::settingNames for the text in
    // `fields`.
    for (const PlanDifference &difference : row.result.differences)
        names << difference.field;
    verdict.fields = CardTexts::settingNames(names);
    verdict.planned = row.result.planned;
    return verdict;
}

// Rows in plan order, each as an error or a result, then the unclaimed cards in arrival order as
// Unexpected, the order SitePlan::compare gives for cards().
PlanComparison SiteCheck::comparison() const {
    PlanComparison comparison;
    if (!m_plan)
        return comparison;
    for (const Row &row : m_rows) {
        if (row.fault)
            comparison.errors << *row.fault;
        else
            comparison.results << row.result;
    }
    for (const QString &key : m_order) {
        const Entry &entry = m_cards.value(key);
        if (entry.claimedBy >= 0)
            continue;
        PlanResult unexpected;
        unexpected.kind = PlanResult::Unexpected;
        unexpected.serial = entry.card.record->serialNumber();
        unexpected.mac = entry.card.record->macText();
        unexpected.card = entry.card;
        comparison.results << unexpected;
    }
    return comparison;
}

// A fault counts, having something to say; a Differs result counts only when the row has a card.
bool SiteCheck::anythingToApply() const {
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [](const Row &row) {
        return row.fault || (!row.matched.isEmpty() && row.result.kind == PlanResult::Differs);
    });
}

// Refused rows are not counted, whatever their result.
QVector<int> SiteCheck::missingLines() const {
    QVector<int> lines;
    if (!m_plan)
        return lines;
    for (const Row &row : m_rows) {
        if (!row.fault && row.result.kind == PlanResult::Missing)
            lines << row.result.line;
    }
    return lines;
}

QVector<PlanResult> SiteCheck::missing() const {
    QVector<PlanResult> rows;
    if (!m_plan)
        return rows;
    for (const Row &row : m_rows) {
        if (!row.fault && row.result.kind == PlanResult::Missing)
            rows << row.result;
    }
    return rows;
}
