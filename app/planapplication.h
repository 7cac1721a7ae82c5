#pragma once
// "Aplicar planejamento": the open plan applied to every listed card that differs from
// it, as idevuva-cli apply does (the same plan, the same provisioner): one confirmation
// that lists each card and what changes on it, the login of the protected cards asked
// once for each user they report, the progress while the commands go, and the result
// of each card. Nothing is sent to a card that matches its row; the window never
// waits on a card (every request goes through the link's event-loop calls). The action
// is enabled only while a plan is open and a listed card differs from it.

#include "hostnetworks.h"
#include "planrun.h"
#include "provisioningplan.h"
#include "siteplan.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class PlanMenu;
class PlanResultDialog;
class QAction;
class QProgressDialog;
class QWidget;

class PlanApplication : public QObject {
    Q_OBJECT

public:
    using NetworksSource = std::function<HostNetworks()>;
    // The cards listed now, the oldest answer first.
    using CardsSource = std::function<QVector<FoundCard>()>;

    // Whether the listed cards give the plan something to do: a card that differs from
    // its row, or a row refused for its card (kept up to date by the site check, so that
    // a search of thousands of cards does not build the whole plan to know it).
    using WorkSource = std::function<bool()>;

    // Follows the plan `menu` opens and the cards `cards` gives; its boxes open over
    // `window`, and requests go through `link`, which outlives this object.
    PlanApplication(CardLink &link, QAction *action, PlanMenu *menu, QWidget *window,
                    CardsSource cards, NetworksSource networks, WorkSource work);
    ~PlanApplication() override;

    // The plan's entries for the cards listed now, the cards that differ held for
    // nothing but their login.
    ProvisioningPlan plan() const;
    // The same for `requests` (rows of a plan that is not the open one).
    ProvisioningPlan planOf(const QVector<CardRequest> &requests) const;
    // Applies `requests` to the cards listed now as the open plan is applied: one
    // confirmation, one login for each user, progress, the result of each card.
    void apply(const QVector<CardRequest> &requests);
    bool isRunning() const { return m_run->isRunning(); }
    // Whether the entries of a run (the plan's passwords, the cards' logins) are held:
    // only while it runs; neither a run that ended nor one cancelled leaves them behind.
    bool holdsRunEntries() const {
        return !m_entries.isEmpty() || !m_missing.isEmpty() || m_run->holdsEntries();
    }

    // Enables the action while a plan is open, nothing runs and there is work: called
    // after each search.
    void update();

signals:
    // The run has ended and its result is shown: the cards are worth a new search.
    void cardsMayHaveChanged();

private:
    void setPlan(const std::optional<SitePlan> &plan);
    // Why the action is greyed out (empty: it is not).
    QString whyDisabled() const;
    void start();
    // Asks once; true to go on.
    bool confirm(const QVector<PlanEntry> &entries);
    // The login of each user the protected cards report; false when cancelled.
    bool askLogins(QVector<PlanEntry> &entries);
    void finish(const QVector<EntryResult> &results);
    // The commands of `entries` sent, the progress shown.
    void beginRun(const QVector<PlanEntry> &entries);
    // After "login incorreto": the login of those cards asked again, and their commands
    // sent (the plan built anew for them from the cards listed now).
    void retryWrongLogins();
    // The cards of the run just ended that refused the login typed.
    static QStringList wrongLoginKeys(const QVector<PlanEntry> &entries);
    void showMessage(const QString &text);
    // "SN-A, MAC 02:5A:..."
    static QString cardName(const PlanEntry &entry);
    // One line for each setting the entry changes: "IP: 192.168.0.10 → 10.40.0.11".
    static QStringList changesOf(const PlanEntry &entry);
    // "não respondeu: SN", one line for each planned card that did not answer.
    QStringList missingLines() const;

    QWidget *m_window;
    CardsSource m_cards;
    QAction *m_action;
    NetworksSource m_networks;
    WorkSource m_work;
    std::optional<SitePlan> m_plan;
    QVector<CardRequest> m_requests; // the rows of the run begun last
    PlanRun *m_run;                  // owned by this object
    QVector<PlanEntry> m_entries;    // those of the run under way
    QVector<PlanEntry> m_missing;    // the plan's cards that did not answer, told, never sent to
    QStringList m_wrongLogins;       // the keys of the cards whose login was wrong, last run
    QPointer<QProgressDialog> m_progress;
    QPointer<PlanResultDialog> m_result;
};
