#include "cardfilterbar.h"

#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenuBar>
#include <QShortcut>

#include <algorithm>

CardFilterBar::CardFilterBar(CardFilterModel &view, QMenuBar *menuBar,
                             const QList<QAction *> &views, QWidget *window)
    : QObject(window), m_view(view), m_field(new QLineEdit(menuBar)) {
    // In the menu bar's corner, so that the form under it keeps its layout.
    m_field->setObjectName(QStringLiteral("filterEdit"));
    m_field->setPlaceholderText(tr("Filtrar (Ctrl+L)"));
    m_field->setClearButtonEnabled(true);
    // No taller than the menu bar without it: the window keeps its height.
    const int barHeight = menuBar->sizeHint().height();
    m_field->setFrame(false);
    m_field->setFixedHeight(std::min(barHeight, m_field->sizeHint().height()));
    menuBar->setCornerWidget(m_field, Qt::TopRightCorner);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_view.setFilterText(text);
        emit changed();
    });
    // Not Ctrl+F: that one begins a hidden key sequence of the window.
    auto *focus = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_L), window);
    connect(focus, &QShortcut::activated, m_field, [this] {
        m_field->setFocus(Qt::ShortcutFocusReason);
        m_field->selectAll();
    });
    auto *clear = new QShortcut(QKeySequence(Qt::Key_Escape), m_field);
    clear->setContext(Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, m_field, &QLineEdit::clear);

    auto *group = new QActionGroup(this);
    const CardFilterModel::View kinds[] = {
        CardFilterModel::View::All, CardFilterModel::View::WithWarnings,
        CardFilterModel::View::DifferFromPlan, CardFilterModel::View::New};
    for (int i = 0; i < views.size() && i < 4; ++i) {
        group->addAction(views.at(i));
        connect(views.at(i), &QAction::triggered, this, [this, kind = kinds[i]] {
            m_view.setView(kind);
            emit changed();
        });
    }
}
