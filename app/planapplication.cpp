/*
 * Drives applying a site plan from the window. The menu's planChanged sets the plan, and the
 * action's trigger builds a ProvisioningPlan from the cards listed now. It splits the plan's
 * entries into those that differ and those missing, then asks one confirmation and one login per
 * user before PlanRun sends the commands. PlanRun's progress feeds a window-modal progress dialog,
 * and its finished signal fills a reused result dialog, whose retry request rebuilds the plan for
 * the cards that refused their login. m_entries, m_missing and m_requests carry a run's state
 * between these steps and are cleared when it ends or is cancelled.
 */
#include "planapplication.h"

#include "plainmessagebox.h"
#include "planlogindialog.h"
#include "planmenu.h"
#include "planresultdialog.h"

#include <QAction>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <iterator>

namespace {

const QString MESSAGE_TITLE = QStringLiteral("VARNEL SNMP Utility");

// The entries the run acts on: every card that differs from its row (unchanged and
// missing cards get nothing and are not asked about).
bool differs(const PlanEntry &entry) {
    return entry.hold != PlanEntry::Hold::Unchanged && entry.hold != PlanEntry::Hold::Missing;
}

// Disjoint from differs: together they split the plan's entries into those sent to and those only
// reported, while unchanged entries go into neither.
bool isMissing(const PlanEntry &entry) {
    return entry.hold == PlanEntry::Hold::Missing;
}

} // namespace

// The run is a child of this object, so it is deleted with it; the update() at the end leaves the
// action disabled, as no plan is open yet.
PlanApplication::PlanApplication(CardLink &link, QAction *action, PlanMenu *menu, QWidget *window,
                                 CardsSource cards, NetworksSource networks, WorkSource work)
    : QObject(window), m_window(window), m_cards(std::move(cards)), m_action(action),
      m_networks(std::move(networks)), m_work(std::move(work)), m_run(new PlanRun(link, this)) {
    connect(action, &QAction::triggered, this, &PlanApplication::start);
    connect(menu, &PlanMenu::planChanged, this, &PlanApplication::setPlan);
    connect(m_run, &PlanRun::finished, this, &PlanApplication::finish);
    // The progress dialog may not exist yet or may already be deleted (it deletes itself on
    // close), so the QPointer is tested first; the maximum is set on every step because the dialog
    // starts with a range of 0 to 1.
    connect(m_run, &PlanRun::progress, this, [this](int done, int total) {
        if (m_progress) {
            m_progress->setMaximum(total);
            m_progress->setValue(done);
        }
    });
    update();
}

PlanApplication::~PlanApplication() = default;

// A closed plan arrives as nullopt; either way the action's state is recomputed at once.
void PlanApplication::setPlan(const std::optional<SitePlan> &plan) {
    m_plan = plan;
    update();
}

ProvisioningPlan PlanApplication::plan() const {
    if (!m_plan)
        return ProvisioningPlan();
    return planOf(m_plan->requests());
}

// Reads the card list once, so the plan and the site settings see the same cards even if a search
// adds some in between.
ProvisioningPlan PlanApplication::planOf(const QVector<CardRequest> &requests) const {
    const QVector<FoundCard> cards = m_cards();
    PlanOptions options;
    options.leaveUnchanged = true;
    options.allowMissing = true; // a site installed in stages
    options.refuseWrongLogin = true;
    return ProvisioningPlan::build(requests, cards, SettingsSite{cards, m_networks()}, options);
}

void PlanApplication::update() {
    // What start() finds: a refused row is said there, a differing card is asked about.
    m_action->setEnabled(m_plan && !isRunning() && m_work());
    // Must follow setEnabled: whyDisabled reads the action's enabled state to tell a plan without
    // work from one that can be applied.
    m_action->setToolTip(whyDisabled());
}

QString PlanApplication::whyDisabled() const {
    // Shown by the greyed entry; the entry's own text while it can be used.
    if (!m_plan)
        return tr("nenhum planejamento aberto");
    if (isRunning())
        return tr("o planejamento está sendo aplicado");
    if (!m_action->isEnabled())
        return tr("nenhuma placa difere do planejamento");
    return QString();
}

void PlanApplication::start() {
    if (m_plan)
        apply(m_plan->requests());
}

// A call while a run goes is ignored. m_requests is kept so a later retry can rebuild the plan,
// and m_entries is emptied so nothing of an earlier run is carried over.
void PlanApplication::apply(const QVector<CardRequest> &requests) {
    if (isRunning())
        return;
    m_entries.clear();
    m_requests = requests;
    const ProvisioningPlan planned = planOf(requests);
    // A refused plan sends nothing: each error is listed as "linha N: message" under one heading.
    if (!planned.isValid()) {
        QStringList lines;
        for (const SheetError &error : planned.errors())
            lines << tr("linha %1: %2").arg(error.line).arg(error.message);
        showMessage(tr("O planejamento não pode ser aplicado:") + QLatin1Char('\n') +
                    lines.join(QLatin1Char('\n')));
        return;
    }
    // For entries held Unchanged, Missing and NoLogin, entries gets the NoLogin one and m_missing
    // the Missing one; the Unchanged one is dropped.
    QVector<PlanEntry> entries;
    std::copy_if(planned.entries().cbegin(), planned.entries().cend(), std::back_inserter(entries),
                 differs);
    m_missing.clear();
    std::copy_if(planned.entries().cbegin(), planned.entries().cend(),
                 std::back_inserter(m_missing), isMissing);
    // With nothing to send, the missing cards are still reported and then forgotten, since no run
    // will use them.
    if (entries.isEmpty()) {
        showMessage(QStringList(QStringList{tr("Todas as placas já estão como planejado.")} +
                                missingLines())
                        .join(QLatin1Char('\n')));
        m_missing.clear();
        update();
        return;
    }
    // The login is asked only after the confirmation, and askLogins edits the entries in place, so
    // beginRun receives them with their logins served.
    if (!confirm(entries) || !askLogins(entries)) {
        m_missing.clear(); // cancelled: nothing of the plan's rows is kept
        return;
    }
    beginRun(entries);
}

void PlanApplication::beginRun(const QVector<PlanEntry> &entries) {
    m_entries = entries;
    // With no cancel button and autoClose and autoReset off, the dialog stays until finish closes
    // it, even once progress reaches its maximum. A zero minimum duration shows it at once, and
    // WA_DeleteOnClose frees it, which nulls m_progress.
    m_progress = new QProgressDialog(tr("Aplicando o planejamento..."), QString(), 0, 1, m_window);
    m_progress->setObjectName(QStringLiteral("planProgress"));
    m_progress->setAttribute(Qt::WA_DeleteOnClose);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setCancelButton(nullptr);
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->show();
    // update() comes after start so that isRunning already greys the action.
    m_run->start(entries);
    update();
}

QString PlanApplication::cardName(const PlanEntry &entry) {
    return tr("%1, MAC %2").arg(entry.serial, entry.mac);
}

QStringList PlanApplication::changesOf(const PlanEntry &entry) {
    const CardRecord &now = entry.before;
    const CardRecord &planned = entry.after;
    // Only the field names tested below produce a line, and any other name from changedSettings is
    // skipped; DHCP is shown as enabled, the inverse of dhcpDisabled.
    const auto yesNo = [](bool value) { return value ? tr("sim") : tr("não"); };
    const auto line = [](const QString &field, const QString &from, const QString &to) {
        return tr("%1: %2 → %3").arg(field, from, to);
    };
    QStringList lines;
    for (const QString &field : SettingsRules::changedSettings(now, planned)) {
        if (field == QLatin1String("dhcp"))
            lines << line(tr("DHCP"), yesNo(!now.dhcpDisabled()), yesNo(!planned.dhcpDisabled()));
        else if (field == QLatin1String("ip"))
            lines << line(tr("IP"), now.ipText(), planned.ipText());
        else if (field == QLatin1String("mask"))
            lines << line(tr("Máscara"), now.maskText(), planned.maskText());
        else if (field == QLatin1String("gateway"))
            lines << line(tr("Gateway"), now.gatewayText(), planned.gatewayText());
        else if (field == QLatin1String("protected"))
            lines << line(tr("Proteção com senha"), yesNo(now.passwordProtected()),
                          yesNo(planned.passwordProtected()));
        else if (field == QLatin1String("user"))
            lines << line(tr("Usuário"), now.user().isEmpty() ? tr("(nenhum)") : now.user(),
                          planned.user());
        else if (field == QLatin1String("password"))
            lines << tr("Senha: alterada"); // never shown
    }
    return lines;
}

bool PlanApplication::confirm(const QVector<PlanEntry> &entries) {
    QStringList text;
    for (const PlanEntry &entry : entries) {
        text << cardName(entry);
        for (const QString &change : changesOf(entry))
            text << QStringLiteral("    ") + change;
    }
    text << missingLines();
    QMessageBox box(m_window);
    box.setObjectName(QStringLiteral("planConfirmation"));
    // %n picks the plural form from entries.size().
    box.setText(tr("Aplicar o planejamento a %n placa(s)?", nullptr, entries.size()));
    PlainMessageBox::setInformativeText(box, text.join(QLatin1Char('\n')));
    QPushButton *apply = box.addButton(tr("Aplicar"), QMessageBox::AcceptRole);
    // Escape and closing the box count as Cancelar; only a click on Aplicar returns true.
    box.setEscapeButton(box.addButton(tr("Cancelar"), QMessageBox::RejectRole));
    box.setDefaultButton(apply);
    box.exec();
    return box.clickedButton() == apply;
}

bool PlanApplication::askLogins(QVector<PlanEntry> &entries) {
    // The users in the order their first card comes, each asked once.
    QStringList users;
    // For NoLogin cards reporting users a, b, a, users becomes [a, b]: two dialogs are shown, the
    // first naming both cards of a.
    for (const PlanEntry &entry : qAsConst(entries)) {
        if (entry.hold == PlanEntry::Hold::NoLogin && !users.contains(entry.before.user()))
            users << entry.before.user();
    }
    for (const QString &user : qAsConst(users)) {
        QStringList cards;
        for (const PlanEntry &entry : qAsConst(entries)) {
            if (entry.hold == PlanEntry::Hold::NoLogin && entry.before.user() == user)
                cards << cardName(entry);
        }
        PlanLoginDialog prompt(user, cards, m_window);
        if (prompt.exec() != QDialog::Accepted)
            return false; // nothing is sent
        // The typed login is served to every entry reporting that user, whatever its hold, and the
        // typed user may differ from the one the cards report.
        for (PlanEntry &entry : entries) {
            if (entry.before.user() == user)
                ProvisioningPlan::serveLogin(entry, prompt.user(), prompt.password());
        }
    }
    return true;
}

void PlanApplication::finish(const QVector<EntryResult> &results) {
    if (m_progress)
        m_progress->close();
    // Taken from m_entries before they are cleared below; a retry needs these keys after the
    // entries are gone.
    m_wrongLogins = wrongLoginKeys(m_entries);
    // Built once and reused, so the retry connection is made only once; the QPointer becomes null
    // if the dialog is deleted with the window.
    if (!m_result) {
        m_result = new PlanResultDialog(m_window);
        connect(m_result, &PlanResultDialog::retryLoginRequested, this,
                &PlanApplication::retryWrongLogins);
    }
    // The missing cards get dry-run results appended in the same order as their entries, so each
    // table row lines up with its result; this needs results to come in m_entries' order.
    m_result->setResults(m_entries + m_missing, results + Provisioner::dryRun(m_missing));
    // The result table has what it shows; the passwords go with the entries (a retry
    // builds its own from the plan).
    m_entries.clear();
    m_missing.clear();
    if (m_wrongLogins.isEmpty())
        m_requests.clear(); // no login to try again: the rows are not needed
    m_result->open();
    update();
    emit cardsMayHaveChanged();
}

// The fixed title goes in the main text and the message in the informative text; exec blocks until
// OK.
void PlanApplication::showMessage(const QString &text) {
    QMessageBox box(m_window);
    box.setText(MESSAGE_TITLE);
    PlainMessageBox::setInformativeText(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

QStringList PlanApplication::missingLines() const {
    // The plan's cards that did not answer the search: nothing goes to them, the others
    // are applied all the same.
    QStringList lines;
    for (const PlanEntry &entry : m_missing)
        lines << tr("não respondeu: %1").arg(entry.serial.isEmpty() ? entry.mac : entry.serial);
    return lines;
}

QStringList PlanApplication::wrongLoginKeys(const QVector<PlanEntry> &entries) {
    QStringList keys;
    for (const PlanEntry &entry : entries) {
        if (entry.hold == PlanEntry::Hold::WrongLogin)
            keys << entry.card.key();
    }
    return keys;
}

void PlanApplication::retryWrongLogins() {
    if (isRunning() || m_wrongLogins.isEmpty())
        return;
    // Nothing was sent to these cards: their rows as the cards are listed now, each held
    // for its login again.
    const ProvisioningPlan planned = planOf(m_requests);
    QVector<PlanEntry> entries;
    // Rebuilt from the cards listed now: only entries that still differ and whose key refused the
    // login are kept, and WrongLogin becomes NoLogin so askLogins asks again; a card that now
    // matches its row drops out.
    for (PlanEntry entry : planned.entries()) {
        if (!differs(entry) || !m_wrongLogins.contains(entry.card.key()))
            continue;
        if (entry.hold == PlanEntry::Hold::WrongLogin)
            entry.hold = PlanEntry::Hold::NoLogin;
        entries << entry;
    }
    // With nothing left to retry, or a cancelled login, the result dialog stays open and
    // m_wrongLogins is kept.
    if (entries.isEmpty() || !askLogins(entries))
        return;
    // A retry reports no missing cards, and the old result dialog closes before the new run
    // begins.
    m_missing.clear();
    if (m_result)
        m_result->close();
    beginRun(entries);
}
