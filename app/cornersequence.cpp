/*
 * Turns clicks on four corner buttons into completed() once they come in order, m_done counting
 * the corners matched so far.
 */
#include "cornersequence.h"

#include <QAbstractButton>

CornerSequence::CornerSequence(QAbstractButton *bottomRight, QAbstractButton *bottomLeft,
                               QAbstractButton *topRight, QAbstractButton *topLeft, QObject *parent)
    : QObject(parent) {
    const QAbstractButton *corners[] = {bottomRight, bottomLeft, topRight, topLeft};
    for (int corner = 0; corner < 4; ++corner)
        connect(corners[corner], &QAbstractButton::clicked, this, [this, corner] { step(corner); });
}

void CornerSequence::step(int corner) {
    if (corner == 0) {
        m_done = 1;
        return;
    }
    // Clicks 0,1,2,3 give 1,2,3,4 and emit; 0 then 2 drops to 0; a click on 0 always restarts at
    // 1.
    m_done = m_done == corner ? corner + 1 : 0;
    if (m_done == 4) {
        m_done = 0;
        emit completed();
    }
}
