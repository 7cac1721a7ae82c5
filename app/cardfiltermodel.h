#pragma once
// What the main window's table shows of the card list: the cards a filter text and a
// view keep, in the list's own order (the newest first) or sorted by a column: the
// serial in natural order ("NB-2" before "NB-10"), the MAC by its bytes, the IP as a
// number. The open plan's missing cards come last, whatever the sort.

#include <QSortFilterProxyModel>

class CardListModel;

class CardFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    enum class View { All, WithWarnings, DifferFromPlan, New };

    explicit CardFilterModel(CardListModel &cards, QObject *parent = nullptr);

    // Kept: the cards whose serial, MAC (with or without separators, in any case), IP
    // or interface contains `text`; every card when it is empty.
    void setFilterText(const QString &text);
    QString filterText() const { return m_text; }
    void setView(View view);
    View view() const { return m_view; }
    // True while the text or the view hides a card.
    bool isFiltering() const { return !m_text.isEmpty() || m_view != View::All; }

    // Two serials in natural order: negative, zero or positive.
    static int compareNaturally(const QString &a, const QString &b);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    bool acceptsMissing(int sourceRow) const;

    CardListModel &m_cards;
    QString m_text;
    QString m_hexText; // the text without MAC separators, in capitals
    View m_view = View::All;
};
