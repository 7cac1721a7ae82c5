#pragma once
// The hidden entry to the maintenance window: the four corner buttons clicked in one
// order (bottom right, bottom left, top right, top left). A click out of order starts
// over.

#include <QObject>

class QAbstractButton;

class CornerSequence : public QObject {
    Q_OBJECT

public:
    CornerSequence(QAbstractButton *bottomRight, QAbstractButton *bottomLeft,
                   QAbstractButton *topRight, QAbstractButton *topLeft, QObject *parent);

signals:
    void completed();

private:
    void step(int corner);

    int m_done = 0; // corners clicked in order so far
};
