#pragma once
// What every window that acts on one card shares: the card it works on (a copy of its
// record, and the interface it answered on), the command to it, the message box that
// tells the command's outcome with its reason line, the spinner, the program's images,
// and the signal that the cards may have changed.
//
// A window built on it makes its form in its own constructor, gives its spinner label
// (if it has one) to useSpinner(), sends with sendToCard() and handles the outcome in
// commandFinished(). Closing the window while a command runs forgets the command's
// outcome: no box comes later.

#include "cardrecord.h"
#include "servicemessage.h"

#include <QDialog>
#include <QString>

class BusySpinner;
class CardCommand;
class CardLink;
class QLabel;
struct CommandResult;

class CardWindow : public QDialog {
    Q_OBJECT

public:
    // What a command of the window may do to the cards listed.
    enum class Effect {
        LeavesCards,    // the cards keep their addresses
        MayChangeCards, // a card may answer elsewhere, or as another card, afterwards
    };

    ~CardWindow() override;

    // Attaches a copy of the card's record and the interface it answered on (commands go
    // out of it), or none with nullptr; then the window shows what it shows of the card.
    void setCard(const CardRecord *record, const QString &interfaceName);
    // The attached copy, or nullptr when no card is attached.
    const CardRecord *attachedCard() const;

    // The mark of the earlier main window, which sets it, reads it after finished() and
    // clears it. setRefreshPending() marks as the window itself does: cardsMayHaveChanged()
    // comes when the window finishes. The mark stays until clearRefreshPending().
    void setRefreshPending();
    void clearRefreshPending();
    bool isRefreshPending() const { return refreshPending; }

    void done(int result) override;

signals:
    // The window finishes after something that may have changed the cards listed (a
    // command that was sent, or a mark): the list should be searched again. Comes just
    // before finished().
    void cardsMayHaveChanged();

protected:
    // Commands go through `link`, which outlives the window. `messageKind` gives the
    // outcome box its main text and look.
    CardWindow(CardLink &link, ServiceMessage::Kind messageKind, Effect effect, QWidget *parent);

    // The spinner turns in `label` (the form's) while a command runs, at least `seconds`.
    void useSpinner(QLabel *label, int seconds);
    BusySpinner *spinner() const { return m_spinner; }

    // Sends `code` with `record` to the attached card; without one it says "Selecione um
    // item válido" and sends nothing. Returns whether the command went out.
    bool sendToCard(int code, const RecordBytes &record);
    CardCommand &command() const { return *m_command; }
    // The box of the command's outcome.
    ServiceMessage &message() const { return *m_message; }
    // True while a command runs or its box is up: a press then starts nothing.
    virtual bool busy() const;
    // The window's cards may have changed: the signal comes when it finishes.
    void markCardsMayHaveChanged();

    // The command's outcome, once the card has answered or its time has passed.
    virtual void commandFinished(const CommandResult &result) = 0;
    // The card was attached (or detached with nullptr): show what the window shows of it.
    virtual void cardAttached(const CardRecord *record);
    // The window is closing: stop what else it runs (the command is ended already).
    virtual void closing();

private:
    void onCommandFinished(const CommandResult &result);

    Effect m_effect;
    CardCommand *m_command = nullptr;    // owned by the window
    ServiceMessage *m_message = nullptr; // owned by the window
    BusySpinner *m_spinner = nullptr;    // owned by its label; none without useSpinner()
    int m_spinnerSeconds = 0;
    bool refreshPending = false;    // the earlier main window's mark
    bool changeUnsignalled = false; // cardsMayHaveChanged() is due at the finish
};
