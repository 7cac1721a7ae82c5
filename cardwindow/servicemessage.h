#pragma once
// The message box of a service window (the settings dialog, the maintenance window,
// the MAC recording window): modal over the whole program, with no parent, and shown
// without blocking, so that the caller returns to the event loop at once. closed()
// tells when the user has closed it. The box's kind fixes its main text and look:
//
//   Settings  "VARNEL Zored Idevuva", stay-on-top, no style sheet;
//   Notice    "AVISO", a green or red 18-point style sheet for success or failure;
//   Firmware  "VARNEL SNMP Utility", no style sheet.
//
// The texts it supplies itself (a command's outcome, a missing card) are translated in
// the window's own context. Every text is shown as plain text: a card's serial, a reason
// or a file name that looks like markup is shown as it is, never rendered.

#include <QObject>
#include <QString>

#include <memory>

class QMessageBox;
struct CommandResult;
class QWidget;

class ServiceMessage : public QObject {
    Q_OBJECT

public:
    enum class Kind { Settings, Notice, Firmware };
    enum class Tone {
        Success,
        Failure,
        // A Notice's red for a rejected entry, whose style sheet has one blank fewer.
        RejectedEntry,
    };

    // `window` is the window the messages speak for: it owns this object and gives
    // the translation context (its class, asked when a text is first shown, so that a
    // base class may make the message for the window built on it).
    ServiceMessage(Kind kind, QWidget *window);
    ~ServiceMessage() override;

    // A command's outcome: the success text when the card carried it out, else the
    // failure text and, on a line of its own, the reason (in the core's words). A
    // success adds `successNote`, when given, on a line of its own.
    void showOutcome(const CommandResult &result, const QString &successNote = QString());
    // "Selecione um item válido": there is no card to send to.
    void showNoCard();
    void show(const QString &text, Tone tone = Tone::Failure);
    bool isShowing() const;

signals:
    void closed();

private:
    QString translated(const char *text) const;
    void makeBox();

    Kind m_kind;
    QWidget *m_window;                  // the owner
    std::unique_ptr<QMessageBox> m_box; // made on first use; no parent, owned here
};
