#pragma once
// Commands to the card a window works on, as the windows send them: out of the interface
// the card answered on, with their own answer deadline, without blocking the thread that
// asks. The command keeps its own copy of the card's record: a search while the window is
// open can neither release it nor redirect the command to another card. One command at a
// time: a second one while one runs sends nothing.

#include "cardlink.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class CardCommand : public QObject {
    Q_OBJECT

public:
    // Commands go through `link`, which outlives this object.
    explicit CardCommand(CardLink &link, QObject *parent = nullptr);
    ~CardCommand() override;

    // The card the commands go to, with the interface it answered on; none with nullptr.
    void setTarget(const CardRecord *card, const QString &interfaceName);
    // The copy of the target's record, or nullptr without one.
    const CardRecord *target() const { return m_target ? &*m_target : nullptr; }
    // The interface the target answered on; empty without one.
    const QString &targetInterface() const { return m_targetInterface; }
    // The target answers at `mac` from now on (after a write of its identity).
    void setTargetMac(const MacAddress &mac);

    // Sends `code` with `record` to the target; finished() brings the outcome once the
    // card has answered or `window` (from the send) has passed. Returns false, and
    // sends nothing, without a target or while an earlier command runs.
    bool send(int code, const RecordBytes &record,
              std::chrono::milliseconds window = CardLink::ANSWER_WINDOW);
    bool isRunning() const { return m_pending != nullptr; }
    // Forgets the command under way: its outcome is never delivered. The frame may
    // already have left; the card may still carry it out.
    void abandon();

signals:
    void finished(const CommandResult &result);

private:
    CardLink &m_link;
    std::optional<CardRecord> m_target;
    QString m_targetInterface;
    // The context of the command under way: the link delivers nothing once it is gone.
    std::unique_ptr<QObject> m_pending;
};
