/*
 * Filters and sorts CardListModel's rows for the main table. filterAcceptsRow sends the plan's
 * missing rows to acceptsMissing. For real cards it applies the chosen view and then, when the
 * text is not empty, a match on the serial, IP, interface or the MAC's bare hex digits. lessThan
 * keeps missing rows after the cards in either sort direction and compares cards by the sorted
 * column. setFilterText and setView re-run the filter only when their value actually changes.
 */
#include "cardfiltermodel.h"

#include "cardlistmodel.h"

namespace {

// Upper-cases the text and drops colons and dashes, so "aa-bb:0c" becomes "AABB0C" and a typed MAC
// fragment matches whatever separators it used.
QString macDigits(const QString &text) {
    QString digits = text.toUpper();
    digits.remove(QLatin1Char(':'));
    digits.remove(QLatin1Char('-'));
    return digits;
}

} // namespace

CardFilterModel::CardFilterModel(CardListModel &cards, QObject *parent)
    : QSortFilterProxyModel(parent), m_cards(cards) {
    setSourceModel(&cards);
    setDynamicSortFilter(true);
}

// The text is compared after trimming, so adding or removing outer spaces does not re-run the
// filter.
void CardFilterModel::setFilterText(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    m_hexText = macDigits(trimmed);
    invalidateFilter();
}

void CardFilterModel::setView(View view) {
    if (view == m_view)
        return;
    m_view = view;
    invalidateFilter();
}

bool CardFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    // Missing rows have no card, so they are checked against their displayed texts instead of
    // cardAt.
    if (m_cards.isMissing(sourceRow))
        return acceptsMissing(sourceRow);
    const FoundCard &card = m_cards.cardAt(sourceRow);
    switch (m_view) {
    case View::All:
        break;
    case View::WithWarnings:
        if (m_cards.site().warningsOf(m_cards.keyAt(sourceRow)).isEmpty())
            return false;
        break;
    case View::DifferFromPlan: {
        // Differs, Refused and Unexpected verdicts pass; NoPlan and AsPlanned are hidden.
        const PlanVerdict::Kind kind = m_cards.site().verdictOf(m_cards.keyAt(sourceRow)).kind;
        if (kind == PlanVerdict::NoPlan || kind == PlanVerdict::AsPlanned)
            return false;
        break;
    }
    case View::New:
        if (!m_cards.isNew(sourceRow))
            return false;
        break;
    }
    if (m_text.isEmpty())
        return true;
    const CardRecord &record = *card.record;
    // Serial and interface match in any case and the IP as typed; the MAC is compared after
    // macDigits on both sides, so the filter "bb-0c" finds a MAC shown as AA:BB:0C:….
    return record.serialNumber().contains(m_text, Qt::CaseInsensitive) ||
           record.ipText().contains(m_text) ||
           card.interfaceName.contains(m_text, Qt::CaseInsensitive) ||
           (!m_hexText.isEmpty() && macDigits(record.macText()).contains(m_hexText));
}

bool CardFilterModel::acceptsMissing(int sourceRow) const {
    // A planned card that is not listed differs from the plan; it is neither new nor
    // warned about.
    if (m_view != View::All && m_view != View::DifferFromPlan)
        return false;
    if (m_text.isEmpty())
        return true;
    // Reads the source model's display texts, which are the serial, MAC and address strings that
    // missingData shows.
    const auto text = [this, sourceRow](int column) {
        return m_cards.index(sourceRow, column).data().toString();
    };
    return text(CardListModel::SerialColumn).contains(m_text, Qt::CaseInsensitive) ||
           text(CardListModel::IpColumn).contains(m_text) ||
           (!m_hexText.isEmpty() && macDigits(text(CardListModel::MacColumn)).contains(m_hexText));
}

bool CardFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    // The plan's missing rows stay under the cards, in the plan's order, either way.
    const bool leftMissing = m_cards.isMissing(left.row());
    const bool rightMissing = m_cards.isMissing(right.row());
    if (leftMissing || rightMissing) {
        // For two missing rows, ascending order puts the lower source row first; descending
        // inverts the result, so after the proxy reverses the order they still appear in plan
        // order.
        if (leftMissing == rightMissing)
            return (sortOrder() == Qt::AscendingOrder) == (left.row() < right.row());
        // A lone missing row counts as greater when ascending and as smaller when descending,
        // which puts it after the cards both ways.
        return sortOrder() == Qt::AscendingOrder ? rightMissing : leftMissing;
    }
    const CardRecord &a = *m_cards.cardAt(left.row()).record;
    const CardRecord &b = *m_cards.cardAt(right.row()).record;
    int order = 0;
    switch (left.column()) {
    case CardListModel::SerialColumn:
        order = compareNaturally(a.serialNumber(), b.serialNumber());
        break;
    case CardListModel::MacColumn:
        // MAC and IP compare by the record's values through operator<, not by their texts.
        order = a.mac() < b.mac() ? -1 : (b.mac() < a.mac() ? 1 : 0);
        break;
    default:
        order = a.ip() < b.ip() ? -1 : (b.ip() < a.ip() ? 1 : 0);
        break;
    }
    // Equal values keep the list's order (the newest first).
    return order != 0 ? order < 0 : left.row() < right.row();
}

// Runs of digits compare by value, and other characters compare by case-folded code. For "NB-2"
// against "NB-10", "NB-" matches, then "2" is shorter than "10", giving -1. "NB007" and "NB7" are
// equal inside the loop, and the final QString::compare breaks the tie on the raw strings.
int CardFilterModel::compareNaturally(const QString &a, const QString &b) {
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            // Two numbers: by value (the longer, without its leading zeros, is greater).
            int startA = i, startB = j;
            while (i < a.size() && a.at(i).isDigit())
                ++i;
            while (j < b.size() && b.at(j).isDigit())
                ++j;
            QStringRef numberA = a.midRef(startA, i - startA);
            QStringRef numberB = b.midRef(startB, j - startB);
            // size > 1 keeps a lone zero, so "000" and "0" both become "0".
            while (numberA.size() > 1 && numberA.at(0) == QLatin1Char('0'))
                numberA = numberA.mid(1);
            while (numberB.size() > 1 && numberB.at(0) == QLatin1Char('0'))
                numberB = numberB.mid(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size() ? -1 : 1;
            const int digits = numberA.compare(numberB);
            if (digits != 0)
                return digits;
            continue;
        }
        const QChar letterA = a.at(i).toCaseFolded();
        const QChar letterB = b.at(j).toCaseFolded();
        if (letterA != letterB)
            return letterA < letterB ? -1 : 1;
        ++i;
        ++j;
    }
    // A string that still has characters after the other one ended is the greater, so "NB-2a"
    // sorts after "NB-2".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return QString::compare(a, b);
}
