#pragma once
// Records the warnings (and worse) that Qt writes while it lives, such as
// "QMetaObject::connectSlotsByName: No matching signal for ...", which a window whose
// widget was renamed away from its slot prints when its form is set up.

#include <QStringList>
#include <QtGlobal>

class WarningRecorder {
public:
    WarningRecorder();
    ~WarningRecorder();
    WarningRecorder(const WarningRecorder &) = delete;
    WarningRecorder &operator=(const WarningRecorder &) = delete;

    QStringList messages() const;
    // The recorded messages that mention a slot left without its signal.
    QStringList unconnectedSlots() const;

private:
    QtMessageHandler m_previous;
};
