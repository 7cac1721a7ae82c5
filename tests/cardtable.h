#pragma once
// The main window's card table as the window suites read it: its rows and cells by
// what the user sees (the view's order), each cell with its text, mark and tooltip.

#include "cardlistmodel.h"
#include "mainwindow.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTableView>

// One cell; it follows its card when the rows move.
class CardCell {
public:
    CardCell() = default;
    explicit CardCell(const QModelIndex &index) : m_index(index) {}
    bool isNull() const { return !m_index.isValid(); }
    QModelIndex index() const { return m_index; }
    int row() const { return m_index.row(); }
    QString text() const { return m_index.data().toString(); }
    QString key() const { return m_index.data(CardListModel::KeyRole).toString(); }
    // The tooltip as plain text (a card's own words unescaped).
    QString toolTip() const { return m_index.data(CardListModel::PlainToolTipRole).toString(); }
    QIcon icon() const { return qvariant_cast<QIcon>(m_index.data(Qt::DecorationRole)); }
    Qt::ItemFlags flags() const { return m_index.flags(); }
    bool isSelected() const { return m_selection != nullptr && m_selection->isSelected(m_index); }
    bool operator==(const CardCell &other) const { return m_index == other.m_index; }
    bool operator!=(const CardCell &other) const { return !(*this == other); }

    const QItemSelectionModel *m_selection = nullptr;

private:
    QPersistentModelIndex m_index;
};

class CardTable {
public:
    explicit CardTable(QTableView *view) : m_view(view) {}
    QTableView *view() const { return m_view; }
    QTableView *operator->() const { return m_view; }
    QWidget *viewport() const { return m_view->viewport(); }
    int rowCount() const { return m_view->model()->rowCount(); }
    CardCell item(int row, int column) const {
        CardCell cell(m_view->model()->index(row, column));
        cell.m_selection = m_view->selectionModel();
        return cell;
    }
    QRect visualItemRect(const CardCell &cell) const { return m_view->visualRect(cell.index()); }
    // The selected row's first cell (null: none).
    CardCell selected() const {
        const QModelIndexList rows = m_view->selectionModel()->selectedRows(0);
        return rows.isEmpty() ? CardCell() : item(rows.first().row(), 0);
    }

private:
    QTableView *m_view;
};

inline CardTable cardTable(QWidget *window) {
    return CardTable(window->findChild<QTableView *>(QStringLiteral("cardTable")));
}

// The card a cell stands for (no record: none).
inline FoundCard cardOf(const MainWindow &window, const CardCell &cell) {
    const int row = window.cardList().rowOf(cell.key());
    return row < 0 ? FoundCard() : window.cardList().cardAt(row);
}
