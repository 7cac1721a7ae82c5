/*
 * Holds the found cards as a table, the newest on top, with the open plan's missing cards in the
 * rows after them. take records each answer of a round. A listed card is updated in place, while
 * an unlisted one waits in m_pending until a zero-interval timer runs insertShare. insertShare
 * inserts as many waiting cards as a measured per-card cost allows in one turn. endRound inserts
 * everything still waiting and drops the cards that did not answer since beginRound. m_site keeps
 * warnings and plan verdicts; its put and remove return the keys markChanged repaints, and
 * updateMissing follows each change to keep the missing rows in step with the plan.
 */
#include "cardlistmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QTextDocument>

#include <algorithm>

namespace {

// The window's words, in its translation context.
QString windowText(const char *text) {
    return QCoreApplication::translate("MainWindow", text);
}

// A tooltip shows rich text when its text merely looks like it: a card's own words are
// escaped then, and shown as they are.
QString plainToolTip(const QString &text) {
    // The escaped text sits in a paragraph that keeps whitespace, so a serial containing '<' shows
    // literally and the line breaks between warning sentences survive.
    if (text.isEmpty() || !Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace

CardListModel::CardListModel(QObject *parent) : QAbstractTableModel(parent) {
    // Each mark between NoMark and MarkCount gets an icon named by markName; m_marks[NoMark] stays
    // an empty icon, which is what an unmarked cell shows.
    for (int mark = NoMark + 1; mark < MarkCount; ++mark)
        m_marks[mark] =
            QIcon(QStringLiteral(":/resources/%1.png").arg(markName(static_cast<Mark>(mark))));
    // A zero-interval single-shot timer fires on the next turn of the event loop, so cards taken
    // within one turn are inserted together.
    m_insertTimer.setSingleShot(true);
    m_insertTimer.setInterval(0);
    connect(&m_insertTimer, &QTimer::timeout, this, &CardListModel::insertShare);
}

int CardListModel::rowCount(const QModelIndex &parent) const {
    // Card rows come first and the missing rows follow, so any row at or past m_entries.size() is
    // a missing one.
    return parent.isValid() ? 0 : m_entries.size() + m_missing.size();
}

int CardListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::ItemFlags CardListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A missing card's row cannot be selected: a click on it leaves no card selected, and
    // nothing acts on it.
    if (isMissing(index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant CardListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case SerialColumn:
        return windowText(QT_TRANSLATE_NOOP("MainWindow", "Número de série"));
    case MacColumn:
        return windowText(QT_TRANSLATE_NOOP("MainWindow", "MAC Address"));
    case IpColumn:
        return windowText(QT_TRANSLATE_NOOP("MainWindow", "Endereço IP"));
    }
    return QVariant();
}

QVariant CardListModel::data(const QModelIndex &index, int role) const {
    // Rejects rows past the end before isMissing and indexOfRow see them.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    if (isMissing(index.row()))
        return missingData(m_missing.at(index.row() - m_entries.size()), index.column(), role);
    const Entry &entry = m_entries.at(indexOfRow(index.row()));
    const CardRecord &record = *entry.card.record;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == SerialColumn)
            return record.serialNumber();
        if (column == MacColumn)
            return record.macText();
        return record.ipText();
    case KeyRole:
        return entry.key;
    case Qt::DecorationRole:
        return m_marks[markOf(entry, column)];
    case MarkRole:
        return markName(markOf(entry, column));
    case Qt::ToolTipRole:
    case PlainToolTipRole: {
        QString text;
        // Each column has its own tooltip: the plan verdict on the serial, the first-seen time on
        // a new card's MAC, and the warning sentences on the IP.
        if (column == SerialColumn)
            text = planLine(entry.key);
        else if (column == MacColumn && entry.isNew)
            text =
                windowText(QT_TRANSLATE_NOOP("MainWindow", "Nova desde %1"))
                    .arg(entry.since.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        else if (column == IpColumn)
            text = warningSentences(entry.key).join(QLatin1Char('\n'));
        // PlainToolTipRole gives the bare text, and ToolTipRole gives the form made safe for
        // rich-text display.
        return role == PlainToolTipRole ? text : plainToolTip(text);
    }
    default:
        return QVariant();
    }
}

// The name serves both as the icon's file name and as MarkRole's value; NoMark and MarkCount give
// an empty name.
QString CardListModel::markName(Mark mark) {
    switch (mark) {
    case NoMark:
    case MarkCount:
        break;
    case WarningMark:
        return QStringLiteral("warning-icon");
    case ConflictMark:
        return QStringLiteral("address-conflict");
    case NewMark:
        return QStringLiteral("new-card");
    case AsPlannedMark:
        return QStringLiteral("plan-asplanned");
    case DiffersMark:
        return QStringLiteral("plan-differs");
    case UnexpectedMark:
        return QStringLiteral("plan-unexpected");
    case MissingMark:
        return QStringLiteral("plan-missing");
    }
    return QString();
}

CardListModel::Mark CardListModel::markOf(const Entry &entry, int column) const {
    const QString &key = entry.key;
    if (column == MacColumn)
        return entry.isNew ? NewMark : NoMark;
    if (column == SerialColumn) {
        switch (m_site.verdictOf(key).kind) {
        case PlanVerdict::NoPlan:
            return NoMark;
        case PlanVerdict::AsPlanned:
            return AsPlannedMark;
        case PlanVerdict::Differs:
        case PlanVerdict::Refused:
            return DiffersMark;
        case PlanVerdict::Unexpected:
            return UnexpectedMark;
        }
        return NoMark;
    }
    // The address: a conflict (another card's, or this computer's, or replies that
    // disagree about the card) outweighs the milder warnings (no address yet, outside
    // this computer's network).
    Mark mark = NoMark;
    // The first conflicting warning decides at once; any other warning only sets WarningMark. So
    // "no address" followed by "address conflict" gives ConflictMark, "no address" alone gives
    // WarningMark, and no warning gives NoMark.
    for (const SiteWarning &warning : m_site.warningsOf(key)) {
        if (warning.kind == SiteWarning::AddressConflict ||
            warning.kind == SiteWarning::ComputerAddress ||
            warning.kind == SiteWarning::ConflictingReplies)
            return ConflictMark;
        mark = WarningMark;
    }
    return mark;
}

QVariant CardListModel::missingData(const Missing &missing, int column, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        return column == SerialColumn ? missing.serial
               : column == MacColumn  ? missing.mac
                                      : missing.address;
    case Qt::ForegroundRole: // greyed, as a row that is not there
        return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    case Qt::DecorationRole:
        return column == SerialColumn ? m_marks[MissingMark] : QIcon();
    case MarkRole:
        return column == SerialColumn ? markName(MissingMark) : QString();
    case Qt::ToolTipRole:
    case PlainToolTipRole: {
        const QString text =
            windowText(QT_TRANSLATE_NOOP("MainWindow",
                                         "Planejamento: linha %1: placa ausente, não respondeu"))
                .arg(missing.line);
        return role == PlainToolTipRole ? text : plainToolTip(text);
    }
    default:
        return QVariant();
    }
}

// The MAC is rewritten in the record's text form when it parses and is kept as the plan wrote it
// otherwise; the address is the planned IP, or "DHCP" when DHCP is planned, or else empty.
CardListModel::Missing CardListModel::missingRow(const PlanResult &result) {
    Missing missing;
    missing.line = result.line;
    missing.serial = result.serial;
    const std::optional<MacAddress> mac = CardSelector::parseMac(result.mac);
    missing.mac = mac ? CardRecord::macToText(*mac) : result.mac;
    if (result.planned.ip)
        missing.address = *result.planned.ip;
    else if (result.planned.dhcp.value_or(false))
        missing.address = QStringLiteral("DHCP");
    return missing;
}

void CardListModel::updateMissing() {
    // Asked after every change of the cards: the plan's lines alone tell whether the
    // missing rows are the ones shown; their texts are made once per plan.
    const QVector<int> lines = m_site.missingLines();
    // The four-iterator std::equal also compares lengths, so an added or dropped line counts as a
    // change.
    const bool same = std::equal(lines.cbegin(), lines.cend(), m_missing.cbegin(), m_missing.cend(),
                                 [](int line, const Missing &row) { return line == row.line; });
    if (same)
        return;
    // The first line without a cached text refills the cache from all of the site's missing
    // results at once, then the search stops.
    for (int line : lines) {
        if (!m_missingTexts.contains(line)) {
            for (const PlanResult &result : m_site.missing())
                m_missingTexts.insert(result.line, missingRow(result));
            break;
        }
    }
    const int first = m_entries.size();
    // The rows whose card answered go, a run of rows at a time, from the last.
    const QSet<int> stay(lines.cbegin(), lines.cend());
    // Walks from the end so that erasing a run never shifts rows still to be visited. For shown
    // lines [2,4,6,8] with {2,8} staying, 8 stays, then 6 and 4 form one run removed as rows
    // first+1 to first+2, then 2 stays.
    for (int end = m_missing.size(); end > 0;) {
        if (stay.contains(m_missing.at(end - 1).line)) {
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && !stay.contains(m_missing.at(begin - 1).line))
            --begin;
        beginRemoveRows(QModelIndex(), first + begin, first + end - 1);
        m_missing.erase(m_missing.begin() + begin, m_missing.begin() + end);
        endRemoveRows();
        end = begin;
    }
    // The rows of cards gone missing come in at their place in the plan's order.
    for (int at = 0; at < lines.size();) {
        if (at < m_missing.size() && m_missing.at(at).line == lines.at(at)) {
            ++at;
            continue;
        }
        const int shown = at < m_missing.size() ? m_missing.at(at).line : -1;
        int end = at;
        while (end < lines.size() && lines.at(end) != shown)
            ++end;
        beginInsertRows(QModelIndex(), first + at, first + end - 1);
        QVector<Missing> rows;
        for (int i = at; i < end; ++i)
            rows << m_missingTexts.value(lines.at(i));
        // Default rows are inserted and then overwritten, so the whole gap is added in one step.
        m_missing.insert(at, rows.size(), Missing());
        std::copy(rows.cbegin(), rows.cend(), m_missing.begin() + at);
        endInsertRows();
        at = end;
    }
}

// Refused shows the plan line and its fault; Unexpected falls through to the text for a card
// outside the plan.
QString CardListModel::planLine(const QString &key) const {
    const PlanVerdict verdict = m_site.verdictOf(key);
    switch (verdict.kind) {
    case PlanVerdict::NoPlan:
        return QString();
    case PlanVerdict::AsPlanned:
        return windowText(QT_TRANSLATE_NOOP("MainWindow", "Planejamento: conforme"));
    case PlanVerdict::Differs:
        return windowText(QT_TRANSLATE_NOOP("MainWindow", "Planejamento: difere (%1)"))
            .arg(verdict.fields);
    case PlanVerdict::Refused:
        return windowText(QT_TRANSLATE_NOOP("MainWindow", "Planejamento: linha %1: %2"))
            .arg(verdict.line)
            .arg(verdict.fault);
    case PlanVerdict::Unexpected:
        break;
    }
    return windowText(QT_TRANSLATE_NOOP("MainWindow", "Planejamento: placa fora do planejamento"));
}

QStringList CardListModel::warningSentences(const QString &key) const {
    QStringList sentences;
    // A key without a listed row yields no sentences.
    const int row = rowOf(key);
    if (row < 0)
        return sentences;
    const CardRecord &record = *cardAt(row).record;
    for (const SiteWarning &warning : m_site.warningsOf(key))
        sentences << SiteWarnings::sentence(warning, record);
    return sentences;
}

void CardListModel::beginRound() {
    m_answered.clear();
}

void CardListModel::take(const FoundCard &card) {
    const QString key = card.key();
    // Every answer of the round is recorded, listed or not, for endRound's removal check.
    m_answered.insert(key);
    const auto listed = m_index.constFind(key);
    if (listed != m_index.constEnd()) {
        // The same card again: its row stays where it is, with the latest texts.
        m_entries[*listed].card = card;
        // put returns the keys whose rows markChanged repaints.
        markChanged(m_site.put({card}));
        // Its new serial may be the one a missing row names: seen to with this turn's
        // new rows.
        if (m_site.hasPlan() && !m_insertTimer.isActive())
            m_insertTimer.start();
        return;
    }
    const auto waiting = m_pendingIndex.constFind(key);
    // A card already waiting only takes its latest texts; its first-seen time and new flag stay as
    // they were.
    if (waiting != m_pendingIndex.constEnd()) {
        m_pending[*waiting].card = card;
        return;
    }
    m_pendingIndex.insert(key, m_pending.size());
    // The time in UTC: the local time zone is looked up only when a tooltip shows it.
    m_pending.append(Entry{card, key, QDateTime::currentDateTimeUtc(), m_firstRoundOver});
    if (!m_insertTimer.isActive())
        m_insertTimer.start();
}

void CardListModel::insertPending() {
    // Stops the timer and inserts everything waiting at once, instead of one share per turn.
    m_insertTimer.stop();
    insertWaiting(m_pending.size() - m_pendingFirst);
}

void CardListModel::insertShare() {
    // A fifth of a frame (16 ms) for the rows: the link's replies, the views'
    // painting and the user's input share the rest.
    constexpr qint64 SHARE_NS = 3'000'000;
    constexpr int AT_LEAST = 64;
    int count = m_pending.size() - m_pendingFirst;
    // At 20,000 ns a card, 3,000,000 / 20,000 allows 150 cards this turn. At 100,000 ns the
    // quotient is 30, so the floor of 64 applies. Either way the count is capped by the number of
    // cards waiting.
    count = std::min(count, std::max(AT_LEAST, int(SHARE_NS / m_insertCostNs)));
    insertWaiting(count);
    updateMissing();
    // Rearms itself until the queue is empty.
    if (m_pendingFirst < m_pending.size())
        m_insertTimer.start();
}

void CardListModel::insertWaiting(int count) {
    if (count <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    // New cards on top, the newest first.
    const int listedBefore = m_entries.size();
    // The new entries are appended to m_entries, which the rows show last to first, so they become
    // rows 0 to count-1.
    beginInsertRows(QModelIndex(), 0, count - 1);
    QVector<FoundCard> batch;
    batch.reserve(count);
    for (int i = 0; i < count; ++i) {
        const Entry &entry = m_pending.at(m_pendingFirst + i);
        // The map stores the entry's index in m_entries, not its row; rowOf converts one to the
        // other.
        m_index.insert(entry.key, m_entries.size());
        m_entries.append(entry);
        batch.append(entry.card);
    }
    QVector<QString> changed = m_site.put(batch);
    // The rows just inserted are read afresh by every view: only the rows listed before
    // (the cards on the same address or plan row) are told they changed.
    changed.erase(std::remove_if(changed.begin(), changed.end(),
                                 [this, listedBefore](const QString &key) {
                                     return m_index.value(key, -1) >= listedBefore;
                                 }),
                  changed.end());
    for (int i = 0; i < count; ++i)
        m_pendingIndex.remove(m_pending.at(m_pendingFirst + i).key);
    // m_pendingFirst moves past the taken entries instead of erasing them from the vector's front;
    // the vector is emptied once all of them are taken.
    m_pendingFirst += count;
    if (m_pendingFirst == m_pending.size()) {
        m_pending.clear();
        m_pendingFirst = 0;
    }
    endInsertRows();
    // Repaints run after endInsertRows, so rowOf already sees the new row count.
    markChanged(changed);
    updateMissing();
    // The cost of one card, smoothed over the turns.
    const qint64 cost = clock.nsecsElapsed() / count;
    // Averages the new per-card cost with the previous one and keeps it at least 1, because
    // insertShare divides by it.
    m_insertCostNs = std::max<qint64>(1, (m_insertCostNs + cost) / 2);
}

void CardListModel::endRound() {
    // Waiting cards are inserted first, so every card that answered is in m_entries before the
    // answered set is compared.
    insertPending();
    m_firstRoundOver = true;
    if (m_answered.size() == m_entries.size())
        return; // every listed card answered
    QVector<QString> gone;
    // Runs from the last index down, so removing an entry never moves the ones not yet visited;
    // the row comes from the current size, so index 1 of 5 entries is row 3.
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        const QString key = m_entries.at(i).key;
        if (m_answered.contains(key))
            continue;
        const int row = m_entries.size() - 1 - i;
        beginRemoveRows(QModelIndex(), row, row);
        m_entries.remove(i);
        endRemoveRows();
        gone.append(key);
    }
    // Removals shifted the indexes, so the key map is rebuilt.
    m_index.clear();
    for (int i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries.at(i).key, i);
    // The site forgets the removed cards, and markChanged repaints the remaining rows it reports.
    markChanged(m_site.remove(gone));
    updateMissing();
}

void CardListModel::clear() {
    // The timer is stopped so that no insertShare runs on the emptied queue.
    m_insertTimer.stop();
    beginResetModel();
    m_entries.clear();
    m_index.clear();
    m_pending.clear();
    m_pendingFirst = 0;
    m_pendingIndex.clear();
    m_site.clear();
    m_missing.clear();
    endResetModel();
    // Runs after the reset, so missing rows come back for whatever missing lines the site still
    // reports.
    updateMissing();
}

void CardListModel::setNetworks(const HostNetworks &networks) {
    // Every card row is repainted when any key changed.
    if (!m_site.setNetworks(networks).isEmpty())
        emit dataChanged(index(0, 0), index(m_entries.size() - 1, ColumnCount - 1));
}

void CardListModel::setPlan(std::optional<SitePlan> plan) {
    m_site.setPlan(std::move(plan));
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, 0), index(m_entries.size() - 1, ColumnCount - 1));
    // Another plan may have rows on the same lines: its missing rows are made anew.
    m_missingTexts.clear();
    // All old missing rows are removed, so updateMissing adds the new plan's rows from scratch
    // with fresh texts.
    if (!m_missing.isEmpty()) {
        beginRemoveRows(QModelIndex(), m_entries.size(), m_entries.size() + m_missing.size() - 1);
        m_missing.clear();
        endRemoveRows();
    }
    updateMissing();
}

void CardListModel::markChanged(const QVector<QString> &keys) {
    for (const QString &key : keys) {
        const int row = rowOf(key);
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

int CardListModel::rowOf(const QString &key) const {
    const auto found = m_index.constFind(key);
    // m_entries is oldest first and the rows are newest first, so entry i of n shows on row n-1-i;
    // entry 0 of 5 is on row 4.
    return found == m_index.constEnd() ? -1 : m_entries.size() - 1 - *found;
}

const FoundCard &CardListModel::cardAt(int row) const {
    return m_entries.at(indexOfRow(row)).card;
}

QString CardListModel::keyAt(int row) const {
    // Missing rows and rows out of range give an empty key.
    return row >= 0 && row < m_entries.size() ? m_entries.at(indexOfRow(row)).key : QString();
}

bool CardListModel::isNew(int row) const {
    // A missing row is never new.
    return !isMissing(row) && m_entries.at(indexOfRow(row)).isNew;
}
