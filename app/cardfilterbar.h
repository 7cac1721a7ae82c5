#pragma once
// The main window's filter: a field in the menu bar's corner (Ctrl+L takes the keyboard
// to it, Esc clears it) and the "Exibir" menu's choice of cards, both applied to the
// table's view of the card list.

#include "cardfiltermodel.h"

#include <QObject>

class QAction;
class QLineEdit;
class QMenuBar;
class QWidget;

class CardFilterBar : public QObject {
    Q_OBJECT

public:
    // `views`: the menu's actions for every card, cards with warnings, cards that differ
    // from the plan, new cards.
    CardFilterBar(CardFilterModel &view, QMenuBar *menuBar, const QList<QAction *> &views,
                  QWidget *window);

    QLineEdit *field() const { return m_field; }

signals:
    // The text or the choice changed what the table shows.
    void changed();

private:
    CardFilterModel &m_view;
    QLineEdit *m_field;
};
