#pragma once
// Answers the modal message boxes a test provokes: records each box's texts and
// presses its default (or only) button, so that exec() returns.

#include <QObject>
#include <QStringList>
#include <QTimer>

struct SeenBox {
    QString title;
    QString text;
    QString informativeText;
    QString styleSheet;
};

class ModalBoxWatcher : public QObject {
    Q_OBJECT

public:
    explicit ModalBoxWatcher(QObject *parent = nullptr);
    QList<SeenBox> boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); }

private:
    void poll();

    QTimer m_timer;
    QList<SeenBox> m_boxes;
};
