#pragma once
// One command to one card, as the windows send it: out of the interface the card
// answered on, with its own answer deadline, without blocking the thread that asks.
// One command at a time: a second start while one runs sends nothing.

#include "cardlink.h"

#include <QObject>
#include <QString>

#include <memory>

class CardCommand : public QObject {
    Q_OBJECT

public:
    // Commands go through `link`, which outlives this object.
    explicit CardCommand(CardLink &link, QObject *parent = nullptr);
    ~CardCommand() override;

    // Sends `code` with `record` to the card `destination` out of `interfaceName`;
    // finished() brings the outcome once the card has answered or `window` (from the
    // send) has passed. Returns false, and sends nothing, while an earlier command runs.
    bool start(const QString &interfaceName, const MacAddress &destination, int code,
               const DeviceRecord &record,
               std::chrono::milliseconds window = CardLink::ANSWER_WINDOW);
    bool isRunning() const { return m_pending != nullptr; }
    // Forgets the command under way: its outcome is never delivered. The frame may
    // already have left; the card may still carry it out.
    void abandon();

signals:
    void finished(const CommandResult &result);

private:
    CardLink &m_link;
    // The context of the command under way: the link delivers nothing once it is gone.
    std::unique_ptr<QObject> m_pending;
};
