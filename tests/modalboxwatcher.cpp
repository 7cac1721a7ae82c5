/*
 * Answers modal message boxes in tests: a 20 ms timer polls for the active modal widget, and each
 * visible message box it finds is recorded and then closed by clicking one of its buttons.
 */
#include "modalboxwatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

ModalBoxWatcher::ModalBoxWatcher(QObject *parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &ModalBoxWatcher::poll);
    m_timer.start(20);
}

void ModalBoxWatcher::poll() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
        return;
    m_boxes.append({box->windowTitle(), box->text(), box->informativeText(), box->styleSheet()});
    QAbstractButton *button = box->defaultButton();
    for (QAbstractButton *candidate : box->buttons()) {
        // A button whose text matches m_answer wins over the default; if several match, the last
        // one counts.
        if (!m_answer.isEmpty() && candidate->text() == m_answer)
            button = candidate;
    }
    if (button == nullptr && !box->buttons().isEmpty())
        button = box->buttons().first();
    if (button != nullptr)
        button->click();
    else
        box->done(0);
}
