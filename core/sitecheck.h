#pragma once
// The site's checks kept up to date card by card, for a list that grows while a search
// runs: each card's warnings (see SiteWarnings) and, while a plan is open, where it
// stands against the plan (see SitePlan). A card that comes, changes or goes re-judges
// only the cards on its old and new address and the plan rows that name it (and the
// cards those rows name); the answers are the same as SiteWarnings::of and
// SitePlan::compare give for the whole list in arrival order.

#include "cardselector.h"
#include "foundcard.h"
#include "hostnetworks.h"
#include "siteplan.h"
#include "sitewarnings.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

// Where one card stands against the open plan.
struct PlanVerdict {
    enum Kind { NoPlan, AsPlanned, Differs, Unexpected, Refused };
    Kind kind = NoPlan;
    int line = 0;           // the row that names the card (AsPlanned, Differs, Refused)
    QString fields;         // Differs: the settings that differ, "IP, máscara"
    QString fault;          // Refused: why the rules refuse the row for this card
    SettingsChange planned; // AsPlanned, Differs: the row's settings
};

class SiteCheck {
public:
    // The check of one search's cards at once, against `plan` if given.
    static SiteCheck of(const QVector<FoundCard> &cards, const HostNetworks &networks,
                        std::optional<SitePlan> plan = std::nullopt);

    // Each of these returns the keys of the cards whose warnings or verdict may have
    // changed (each once).
    // New cards, or cards that answered again (by key): the latest record counts.
    QVector<QString> put(const QVector<FoundCard> &cards);
    QVector<QString> remove(const QVector<QString> &keys);
    // This computer's networks: every card is judged again (none when they are the
    // networks it had).
    QVector<QString> setNetworks(const HostNetworks &networks);
    // The plan to compare with (none: no plan); every card is judged again.
    QVector<QString> setPlan(std::optional<SitePlan> plan);
    void clear();

    bool hasPlan() const { return m_plan.has_value(); }
    int size() const { return m_cards.size(); }
    bool contains(const QString &key) const { return m_cards.contains(key); }
    // The cards in the order they first came.
    QVector<FoundCard> cards() const;
    QVector<SiteWarning> warningsOf(const QString &key) const;
    PlanVerdict verdictOf(const QString &key) const;
    // The whole comparison, as SitePlan::compare gives it for cards().
    PlanComparison comparison() const;
    // The plan's rows that name no card listed, in the plan's order (none without a plan).
    QVector<PlanResult> missing() const;
    // Their lines alone.
    QVector<int> missingLines() const;
    // True when a plan row names a card that differs from it, or is refused for its
    // card: applying the plan has something to do (or to say).
    bool anythingToApply() const;

private:
    struct Entry {
        FoundCard card;
        qint64 order = 0; // when it first came
        QVector<SiteWarning> warnings;
        int claimedBy = -1; // the plan row that names this card alone, first
    };
    struct Row {
        CardRequest request;
        std::optional<CardSelector> selector;
        QVector<QString> matched; // the cards it names, in arrival order
        PlanResult result;
        std::optional<SheetError> fault;
    };

    void addToAddress(const QString &key);
    void removeFromAddress(const QString &key, quint32 address);
    void judgeAddress(quint32 address, QSet<QString> &changed);
    QVector<int> rowsNaming(const CardRecord &record) const;
    void placeInRows(const QString &key, const QVector<int> &rows, bool present);
    void judgeRows(QSet<int> rows, QSet<QString> cards, QSet<QString> &changed);
    void judgeRow(int row);
    void insertOrdered(QVector<QString> &keys, const QString &key) const;
    qint64 orderOf(const QString &key) const;

    QHash<QString, Entry> m_cards;
    QMap<qint64, QString> m_order;
    qint64 m_next = 0;
    QHash<quint32, QVector<QString>> m_byAddress; // in arrival order; no entry for 0
    HostNetworks m_networks;
    std::optional<SitePlan> m_plan;
    QVector<Row> m_rows;
    QHash<quint64, QVector<int>> m_rowsByMac;    // rows that name a MAC (as a number)
    QHash<QString, QVector<int>> m_rowsBySerial; // rows that name a serial only
};
