// "Aplicar planejamento" in the main window, on a simulated segment: the one
// confirmation (each card and what changes on it), the login asked once for each user
// of the protected cards, frames only to the cards that differ, the result table, the
// action's state, and the search that shows the cards' new state.

#include "cardtable.h"
#include "csvreader.h"
#include "mainwindow.h"
#include "planapplication.h"
#include "quicklink.h"
#include "simulatedcards.h"
#include "uilanguage.h"
#include "widgetchild.h"

#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The tests compare these MACs as text with frame destinations, table cells and confirmation
// lines. Each card must therefore use the same spelling in cardLine, in the expected fields and in
// the expected confirmation text.
const QString MAC_A = QStringLiteral("02:5A:C3:90:00:0A");
const QString MAC_B = QStringLiteral("02:5A:C3:90:00:0B");
const QString MAC_C = QStringLiteral("02:5A:C3:90:00:0C");
const QString MAC_D = QStringLiteral("02:5A:C3:90:00:0D");

QString cardLine(const QString &serial, const QString &mac, const QString &ip,
                 const QString &more = QString()) {
    QString line = QStringLiteral("serial=%1 mac=%2 ip=%3 mask=255.255.255.0 gateway=192.168.0.1")
                       .arg(serial, mac, ip);
    // With no extra pairs, the line is returned as it is, so no trailing space is added.
    return more.isEmpty() ? line : line + QLatin1Char(' ') + more;
}

// The extra pairs for a password-protected card. Its user is the one the login prompts are
// expected to show, and the passwords maps of the rows are keyed by that user.
const QString PROTECTED = QStringLiteral("protected=1 user=tecnico password=s3nha");

// The cards that received a network-settings command, each once, in the order of their
// first one.
QStringList settingsSentTo(const SimulatedCards &sim) {
    // Only frames of the full card frame size that carry the network-settings code are counted, so
    // search frames and other traffic are ignored.
    QStringList macs;
    for (const ReceivedFrame &frame : sim.received()) {
        // A card that gets several commands is listed once, at the place of its first command.
        if (frame.length == CARD_FRAME_SIZE && frame.code == CMD_SET_NETWORK &&
            !macs.contains(frame.destination))
            macs << frame.destination;
    }
    return macs;
}

// Answers what applying a plan asks: the confirmation (recorded, then "Aplicar" or
// "Cancelar"), each login prompt (its user recorded, the password of `passwords` typed,
// or cancelled for a user it does not know), and any other message box (recorded, OK).
class PlanAnswers : public QObject {
public:
    // The 20 ms timer starts in the constructor, so the object must exist before the action is
    // triggered. The confirmation and login dialogs are modal and run their own event loop, and
    // the timer fires inside that loop.
    PlanAnswers(bool confirm, QMap<QString, QString> passwords)
        : m_confirm(confirm), m_passwords(std::move(passwords)) {
        connect(&m_timer, &QTimer::timeout, this, &PlanAnswers::poll);
        m_timer.start(20);
    }
    // Public, so the test reads them once the triggering call returns; each holds one entry per
    // dialog answered, in order.
    QStringList confirmations;
    QStringList prompts; // the user filled in, for each prompt
    QStringList messages;

private:
    // Each tick looks only at the current modal widget, so only one dialog is handled per tick. A
    // modal widget that is not visible is skipped.
    void poll() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        // Message boxes are told apart by object name. The plan's confirmation is answered by
        // `m_confirm`; any other box is recorded and dismissed.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (box->objectName() == QLatin1String("planConfirmation")) {
                confirmations << box->text() + QLatin1Char('\n') + box->informativeText();
                const QString wanted =
                    m_confirm ? QStringLiteral("Aplicar") : QStringLiteral("Cancelar");
                // The button is found by its visible text. If no button has that text, the box
                // stays open and the next tick records the same confirmation again, so the
                // confirmations comparison fails.
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == wanted)
                        button->click();
                }
            } else {
                messages << box->informativeText();
                // Whatever the first button is, it is clicked; only the informative text was kept
                // in `messages`.
                box->buttons().first()->click();
            }
            return;
        }
        // The progress and result dialogs are left open for the test to inspect.
        if (modal->objectName() != QLatin1String("planLoginDialog"))
            return; // the progress or the result
        auto *dialog = qobject_cast<QDialog *>(modal);
        // The user comes from the dialog's own field, as the window filled it in. `prompts`
        // therefore shows which user the window asked about, not one typed here.
        const QString user = child<QLineEdit>(modal, "userEdit")->text();
        prompts << user;
        // An empty map cancels every login prompt; the "cancelled at the login" row relies on
        // this.
        if (!m_passwords.contains(user)) {
            dialog->reject();
            return;
        }
        child<QLineEdit>(modal, "passwordEdit")->setText(m_passwords.value(user));
        dialog->accept();
    }

    // The timer is a member, so destroying the PlanAnswers stops the answering.
    // retryAfterWrongLogin uses a scope for this.
    QTimer m_timer;
    bool m_confirm;
    QMap<QString, QString> m_passwords;
};

using Passwords = QMap<QString, QString>;

} // namespace

// Lets QTest::addColumn and QFETCH carry the password map as a row value.
Q_DECLARE_METATYPE(Passwords)

class tst_mainwindow_apply : public QObject {
    Q_OBJECT

private:
    // These are members so they outlive openWindow. The window created in each test function holds
    // a reference to `*link`. It is a local there, so it is destroyed before cleanup resets the
    // link.
    std::unique_ptr<CardLink> link;
    std::unique_ptr<SimulatedCards> sim;
    // Installed once for the whole test case and kept alive for as long as the test object lives.
    UiLanguage::Installed language;
    // Holds the plan sheets written by openWindow and the sheet saved by addressInSequence; the
    // directory goes away with the test object.
    QTemporaryDir dir;

    // A shown window whose first search listed the cards of `cardLines`, with the plan
    // `sheet` open (none when empty).
    std::unique_ptr<MainWindow> openWindow(const QStringList &cardLines, const QByteArray &sheet);

private slots:
    void initTestCase();
    void cleanup();

    void applyPlan_data();
    void applyPlan();
    void actionEnabled_data();
    void actionEnabled();
    void searchShowsTheNewState();
    void addressInSequence_data();
    void addressInSequence();
    void retryAfterWrongLogin();
};

// Debug logging is turned off, and the window language is installed with the C locale. Without the
// simulated segment, every test fails here, with a message that names the script that sets it up.
void tst_mainwindow_apply::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    QVERIFY(dir.isValid());
}

// Runs after each row. The simulator is dropped before the link that searched through its
// interface.
void tst_mainwindow_apply::cleanup() {
    sim.reset();
    link.reset();
}

// Failures in this setup only print warnings. Each test then shows them through hasPlan(), the
// action's state or the result checks, instead of stopping here.
std::unique_ptr<MainWindow> tst_mainwindow_apply::openWindow(const QStringList &cardLines,
                                                             const QByteArray &sheet) {
    sim = std::make_unique<SimulatedCards>(cardLines);
    if (!sim->isReady())
        qWarning("%s", qPrintable(sim->error()));
    // The search is limited to the simulated segment's host interface, so only the cards of
    // `cardLines` are listed.
    link = quickLink(CardLink::SearchScope::only(SimulatedCards::hostInterface()));
    auto window = std::make_unique<MainWindow>(*link, &HostNetworks::fromSystem);
    // The spy is connected before show(), so a first search that ends early is still counted by
    // wait().
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!searched.wait(8000))
        qWarning("the first search did not come");
    if (!sheet.isEmpty()) {
        // The counter is static, so every row writes a new file (plan1.csv, plan2.csv, ...) in the
        // same directory and never reopens an earlier sheet.
        static int count = 0;
        QFile file(dir.filePath(QStringLiteral("plan%1.csv").arg(++count)));
        if (!file.open(QIODevice::WriteOnly) || file.write(sheet) != sheet.size())
            qWarning("cannot write %s", qPrintable(file.fileName()));
        // The file is closed before openPlanFile reads it, so the whole sheet has reached the
        // disk.
        file.close();
        if (!window->openPlanFile(file.fileName()))
            qWarning("the plan was refused");
    }
    return window;
}

void tst_mainwindow_apply::applyPlan_data() {
    // Each row gives the simulated cards, the plan sheet, and how the confirmation and login
    // prompts are answered. It then states everything the window must show or send as a result.
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<Passwords>("passwords");  // typed for each user asked
    QTest::addColumn<QString>("confirmation"); // the box's text and list, whole
    QTest::addColumn<QStringList>("prompts");  // the user of each login prompt
    QTest::addColumn<QStringList>("sentTo");   // the cards that got a command
    QTest::addColumn<QStringList>("fields");   // each command's fields, in order
    QTest::addColumn<QStringList>("results");  // the result table, "cell|cell|cell|cell"

    // Two unprotected cards and two protected ones that share one user.
    const QStringList fourCards{cardLine("SN-A", MAC_A, "192.168.0.10"),
                                cardLine("SN-B", MAC_B, "192.168.0.11", PROTECTED),
                                cardLine("SN-C", MAC_C, "192.168.0.12", PROTECTED),
                                cardLine("SN-D", MAC_D, "192.168.0.13")};
    // SN-D is as planned already.
    const QByteArray addresses("serial;ip\nSN-A;192.168.0.20\nSN-B;192.168.0.21\n"
                               "SN-C;192.168.0.22\nSN-D;192.168.0.13\n");
    // Three cards, because SN-D already matches the plan and is left out. Each card gets a
    // "serial, MAC" line, followed by an indented line with each changed field as old → new.
    const QString addressChanges =
        QString::fromUtf8("Aplicar o planejamento a 3 placa(s)?\n"
                          "SN-A, MAC 02:5A:C3:90:00:0A\n    IP: 192.168.0.10 → 192.168.0.20\n"
                          "SN-B, MAC 02:5A:C3:90:00:0B\n    IP: 192.168.0.11 → 192.168.0.21\n"
                          "SN-C, MAC 02:5A:C3:90:00:0C\n    IP: 192.168.0.12 → 192.168.0.22");
    // The status cell of a card whose new settings were read back as written.
    const QString verified = QStringLiteral("aplicado e verificado");
    // A command's fields as SimulatedCards::settingsSent() writes them; a static
    // address keeps the card's mask and gateway.
    const auto staticAddress = [](const QString &mac, const QString &ip,
                                  const QString &login = QString()) {
        // A login "user:password" is split at its first colon; the password part keeps any further
        // colons. An empty login gives protected=no and empty user and password fields.
        const QString user = login.section(QLatin1Char(':'), 0, 0);
        const QString password = login.section(QLatin1Char(':'), 1);
        return QStringLiteral("%1: ip=%2 mask=255.255.255.0 gateway=192.168.0.1 dhcp=off "
                              "protected=%3 user=%4 password=%5")
            .arg(mac, ip, login.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"), user,
                 password);
    };
    // Every DHCP card in these rows is protected, so the user and password always go into the
    // fields.
    const auto dhcp = [](const QString &mac, const QString &user, const QString &password) {
        return QStringLiteral("%1: ip=0.0.0.0 mask=0.0.0.0 gateway=0.0.0.0 dhcp=on "
                              "protected=yes user=%2 password=%3")
            .arg(mac, user, password);
    };

    // Both protected cards have the same user, so only one prompt appears. The unchanged SN-D gets
    // no command.
    QTest::newRow("two protected cards of one user: one login")
        << fourCards << addresses << true << Passwords{{"tecnico", "s3nha"}} << addressChanges
        << QStringList{"tecnico"} << QStringList{MAC_A, MAC_B, MAC_C}
        << QStringList{staticAddress(MAC_A, "192.168.0.20"),
                       staticAddress(MAC_B, "192.168.0.21", "tecnico:s3nha"),
                       staticAddress(MAC_C, "192.168.0.22", "tecnico:s3nha")}
        << QStringList{"SN-A|" + MAC_A + "|" + verified + "|",
                       "SN-B|" + MAC_B + "|" + verified + "|",
                       "SN-C|" + MAC_C + "|" + verified + "|"};
    // The typed password is not the cards' password. Both protected cards are refused without a
    // frame, while the open card SN-A is still applied.
    QTest::newRow("a wrong password: its cards refused, nothing sent to them")
        << fourCards << addresses << true << Passwords{{"tecnico", "senha"}} << addressChanges
        << QStringList{"tecnico"} << QStringList{MAC_A}
        << QStringList{staticAddress(MAC_A, "192.168.0.20")}
        << QStringList{"SN-A|" + MAC_A + "|" + verified + "|",
                       "SN-B|" + MAC_B + "|recusado|login incorreto",
                       "SN-C|" + MAC_C + "|recusado|login incorreto"};
    // The prompts come in card order, one per distinct user, and each card's command carries its
    // own user's login.
    QTest::newRow("two users, two logins")
        << QStringList{cardLine("SN-B", MAC_B, "192.168.0.11", PROTECTED),
                       cardLine("SN-C", MAC_C, "192.168.0.12",
                                "protected=1 user=admin password=outra")}
        << QByteArray("serial;dhcp\nSN-B;sim\nSN-C;sim\n") << true
        << Passwords{{"tecnico", "s3nha"}, {"admin", "outra"}}
        << QString::fromUtf8("Aplicar o planejamento a 2 placa(s)?\n"
                             "SN-B, MAC 02:5A:C3:90:00:0B\n    DHCP: não → sim\n"
                             "SN-C, MAC 02:5A:C3:90:00:0C\n    DHCP: não → sim")
        << QStringList{"tecnico", "admin"} << QStringList{MAC_B, MAC_C}
        << QStringList{dhcp(MAC_B, "tecnico", "s3nha"), dhcp(MAC_C, "admin", "outra")}
        << QStringList{"SN-B|" + MAC_B + "|" + verified + "|",
                       "SN-C|" + MAC_C + "|" + verified + "|"};
    // The new password is never shown; the login is the password the card has now.
    QTest::newRow("new protection and a new password")
        << QStringList{cardLine("SN-A", MAC_A, "192.168.0.10"),
                       cardLine("SN-B", MAC_B, "192.168.0.11", PROTECTED)}
        << QByteArray("serial;user;password\nSN-A;admin;pw\nSN-B;tecnico;nova\n") << true
        << Passwords{{"tecnico", "s3nha"}}
        << QString::fromUtf8("Aplicar o planejamento a 2 placa(s)?\n"
                             "SN-A, MAC 02:5A:C3:90:00:0A\n    Proteção com senha: não → sim\n"
                             "    Usuário: (nenhum) → admin\n    Senha: alterada\n"
                             "SN-B, MAC 02:5A:C3:90:00:0B\n    Senha: alterada")
        << QStringList{"tecnico"} << QStringList{MAC_A, MAC_B}
        << QStringList{staticAddress(MAC_A, "192.168.0.10", "admin:pw"),
                       staticAddress(MAC_B, "192.168.0.11", "tecnico:nova")}
        << QStringList{"SN-A|" + MAC_A + "|" + verified + "|",
                       "SN-B|" + MAC_B + "|" + verified + "|"};
    // The reply modes make the simulated cards answer differently: one reports its old address,
    // one refuses, one stays silent. No card is protected, so no prompt appears. The "%refused"
    // and "%noanswer" endings are placeholders that applyPlan replaces with the reason actually
    // shown.
    QTest::newRow("each result: verified, not verified, refused, no answer")
        << QStringList{cardLine("SN-OK", MAC_A, "192.168.0.10"),
                       cardLine("SN-FAKE", MAC_B, "192.168.0.11", "reply=pretend"),
                       cardLine("SN-NO", MAC_C, "192.168.0.12", "reply=refuse"),
                       cardLine("SN-MUTE", MAC_D, "192.168.0.13", "reply=silent")}
        << QByteArray("serial;ip\nSN-OK;192.168.0.20\nSN-FAKE;192.168.0.21\nSN-NO;192.168.0.22\n"
                      "SN-MUTE;192.168.0.23\n")
        << true << Passwords{}
        << QString::fromUtf8("Aplicar o planejamento a 4 placa(s)?\n"
                             "SN-OK, MAC 02:5A:C3:90:00:0A\n    IP: 192.168.0.10 → 192.168.0.20\n"
                             "SN-FAKE, MAC 02:5A:C3:90:00:0B\n    IP: 192.168.0.11 → 192.168.0.21\n"
                             "SN-NO, MAC 02:5A:C3:90:00:0C\n    IP: 192.168.0.12 → 192.168.0.22\n"
                             "SN-MUTE, MAC 02:5A:C3:90:00:0D\n    IP: 192.168.0.13 → 192.168.0.23")
        << QStringList{} << QStringList{MAC_A, MAC_B, MAC_C, MAC_D}
        << QStringList{staticAddress(MAC_A, "192.168.0.20"), staticAddress(MAC_B, "192.168.0.21"),
                       staticAddress(MAC_C, "192.168.0.22"), staticAddress(MAC_D, "192.168.0.23")}
        << QStringList{"SN-OK|" + MAC_A + "|" + verified + "|",
                       "SN-FAKE|" + MAC_B +
                           QString::fromUtf8("|aplicado, não verificado|a placa "
                                             "informa IP 192.168.0.11 (gravado "
                                             "192.168.0.21)"),
                       "SN-NO|" + MAC_C + "|recusado|%refused",
                       "SN-MUTE|" + MAC_D + "|sem resposta|%noanswer"};
    // A planned serial that the search did not find is not counted among the cards to apply. The
    // confirmation names it on a "não respondeu" line, and the result gives it a row with an empty
    // MAC.
    QTest::newRow("a planned card that did not answer: told, the others applied")
        << QStringList{cardLine("SN-A", MAC_A, "192.168.0.10"),
                       cardLine("SN-D", MAC_D, "192.168.0.13")}
        << QByteArray("serial;ip\nSN-A;192.168.0.20\nNB-2025-01500;192.168.0.30\n"
                      "SN-D;192.168.0.13\n")
        << true << Passwords{}
        << QString::fromUtf8("Aplicar o planejamento a 1 placa(s)?\n"
                             "SN-A, MAC 02:5A:C3:90:00:0A\n    IP: 192.168.0.10 → 192.168.0.20\n"
                             "não respondeu: NB-2025-01500")
        << QStringList{} << QStringList{MAC_A} << QStringList{staticAddress(MAC_A, "192.168.0.20")}
        << QStringList{"SN-A|" + MAC_A + "|" + verified + "|",
                       QString::fromUtf8("NB-2025-01500||ausente|a placa não respondeu à procura")};
    // The confirmation is still shown and recorded. The empty results column tells applyPlan to
    // expect no result dialog and no frame.
    QTest::newRow("cancelled at the confirmation: nothing sent")
        << fourCards << addresses << false << Passwords{{"tecnico", "s3nha"}} << addressChanges
        << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    // The unprotected SN-A gets nothing either, so every login is asked before the first command
    // goes out.
    QTest::newRow("cancelled at the login: nothing sent, not even to the open card")
        << fourCards << addresses << true << Passwords{} << addressChanges << QStringList{"tecnico"}
        << QStringList{} << QStringList{} << QStringList{};
}

void tst_mainwindow_apply::applyPlan() {
    QFETCH(QStringList, cards);
    QFETCH(QByteArray, sheet);
    QFETCH(bool, confirm);
    QFETCH(Passwords, passwords);
    QFETCH(QString, confirmation);
    QFETCH(QStringList, prompts);
    QFETCH(QStringList, sentTo);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, results);

    // The action must start enabled, because each row's plan has at least one card that differs.
    auto window = openWindow(cards, sheet);
    QVERIFY(window->hasPlan());
    auto *action = window->findChild<QAction *>(QStringLiteral("applyPlanAction"));
    QVERIFY(action != nullptr);
    QVERIFY(action->isEnabled());
    // The checks right after trigger() rely on the confirmation and every login prompt having been
    // shown modally inside that call. The commands go out afterwards.
    PlanAnswers answers(confirm, passwords);
    action->trigger();
    QCOMPARE(answers.confirmations, QStringList{confirmation});
    QCOMPARE(answers.prompts, prompts);
    // No message box other than the confirmation may appear; any that did is printed with the
    // failure.
    QVERIFY2(answers.messages.isEmpty(), qPrintable(answers.messages.join('\n')));

    // Neither a cancelled run nor one that ended keeps the plan's entries and their
    // passwords (the plan's new ones, the logins the cards report).
    auto *application = window->findChild<PlanApplication *>();
    QVERIFY(application != nullptr);
    auto *result = window->findChild<QDialog *>(QStringLiteral("planResultDialog"));
    // A cancelled run: one second gives any command that might still be sent time to arrive. The
    // action must be enabled again, and nothing must be held.
    if (results.isEmpty()) {
        QTest::qWait(1000);
        QVERIFY(result == nullptr);
        QCOMPARE(settingsSentTo(*sim), QStringList{});
        QCOMPARE(sim->settingsSent(), fields);
        QVERIFY(action->isEnabled());
        QVERIFY(!application->holdsRunEntries());
        return;
    }
    // The window goes on while the commands and the checking search run.
    QVERIFY(!action->isEnabled());
    // The assignment inside the condition keeps the found dialog in `result` for the checks that
    // follow.
    QTRY_VERIFY_WITH_TIMEOUT(
        (result = window->findChild<QDialog *>(QStringLiteral("planResultDialog"))) != nullptr &&
            result->isVisible(),
        20000);
    QCOMPARE(settingsSentTo(*sim), sentTo);
    QCOMPARE(sim->settingsSent(), fields);
    // Each table row is flattened into "cell|cell|cell|cell", the same form as the results column.
    auto *table = child<QTableWidget>(result, "resultTable");
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        shown << cells.join(QLatin1Char('|'));
    }
    // The failure's reasons are the link's own sentences: any, but one.
    for (QString &row : results) {
        if (row.endsWith(QLatin1String("|%refused")) || row.endsWith(QLatin1String("|%noanswer"))) {
            // The row's index in `results` is the index of the shown row it must match.
            const int index = results.indexOf(row);
            QVERIFY(index < shown.size());
            const QString reason = shown.at(index).section(QLatin1Char('|'), 3);
            QVERIFY2(!reason.isEmpty(), qPrintable(shown.at(index)));
            row = row.section(QLatin1Char('|'), 0, 2) + QLatin1Char('|') + reason;
        }
    }
    QCOMPARE(shown, results);
    QVERIFY(!application->holdsRunEntries());
    // A card that refused the login typed can be tried again from the result.
    QCOMPARE(child<QPushButton>(result, "retryLoginButton")->isVisible(),
             results.join(QLatin1Char('\n')).contains(QStringLiteral("login incorreto")));
}

void tst_mainwindow_apply::retryAfterWrongLogin() {
    // One open card and one protected card, each planned at a new address.
    auto window = openWindow({cardLine("SN-A", MAC_A, "192.168.0.10"),
                              cardLine("SN-B", MAC_B, "192.168.0.11", PROTECTED)},
                             QByteArray("serial;ip\nSN-A;192.168.0.20\nSN-B;192.168.0.21\n"));
    auto *action = window->findChild<QAction *>(QStringLiteral("applyPlanAction"));
    QVERIFY(action && action->isEnabled());
    QDialog *result = nullptr;
    // `result` is captured by reference, so each call reads the dialog found most recently. Only
    // the serial and reason columns are kept.
    const auto rowsShown = [&result] {
        auto *table = child<QTableWidget>(result, "resultTable");
        QStringList shown;
        for (int row = 0; row < table->rowCount(); ++row)
            shown << table->item(row, 0)->text() + QLatin1Char('|') + table->item(row, 3)->text();
        return shown;
    };
    {
        // This scope ends the wrong-password answerer before `again` is created. Otherwise two
        // pollers would both answer the retry's login prompt.
        PlanAnswers answers(true, {{"tecnico", "senha"}});
        action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT((result = window->findChild<QDialog *>(
                                      QStringLiteral("planResultDialog"))) != nullptr &&
                                     result->isVisible(),
                                 20000);
    }
    // SN-A is applied with an empty reason, SN-B is refused, and only SN-A received a frame.
    QCOMPARE(rowsShown(), (QStringList{"SN-A|", "SN-B|login incorreto"}));
    QCOMPARE(settingsSentTo(*sim), QStringList{MAC_A});
    // The login again, right this time: only that card's command goes.
    PlanAnswers again(true, {{"tecnico", "s3nha"}});
    auto *retry = child<QPushButton>(result, "retryLoginButton");
    QVERIFY(retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    // The retry asks for the login once and shows no new confirmation.
    QCOMPARE(again.prompts, QStringList{"tecnico"});
    QVERIFY(again.confirmations.isEmpty());
    // The same result dialog is reused and now lists only the retried card.
    QTRY_VERIFY_WITH_TIMEOUT(result->isVisible() && rowsShown() == QStringList{"SN-B|"}, 20000);
    QCOMPARE(child<QTableWidget>(result, "resultTable")->item(0, 2)->text(),
             QStringLiteral("aplicado e verificado"));
    // SN-B's command follows SN-A's from the first run.
    QCOMPARE(settingsSentTo(*sim), (QStringList{MAC_A, MAC_B}));
    // Neither run keeps its entries.
    auto *application = window->findChild<PlanApplication *>();
    QVERIFY(application != nullptr && !application->holdsRunEntries());
}

void tst_mainwindow_apply::actionEnabled_data() {
    // Each row gives a sheet for the two cards of actionEnabled, SN-A at .10 and the protected
    // SN-B at .11, and the action state it must lead to.
    QTest::addColumn<QByteArray>("sheet"); // empty: no plan open
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("toolTip"); // why it is greyed out; its text when it is not

    const QString nothingDiffers = QStringLiteral("nenhuma placa difere do planejamento");
    const QString ownText = QStringLiteral("Aplicar planejamento"); // the entry's own text
    QTest::newRow("no plan") << QByteArray() << false << "nenhum planejamento aberto";
    QTest::newRow("every card as planned")
        << QByteArray("serial;ip\nSN-A;192.168.0.10\nSN-B;192.168.0.11\n") << false
        << nothingDiffers;
    // A planned serial that the search did not list does not count as a card that differs.
    QTest::newRow("a card planned but not installed yet")
        << QByteArray("serial;ip\nSN-A;192.168.0.10\nSN-Z;192.168.0.30\n") << false
        << nothingDiffers;
    QTest::newRow("one card differs")
        << QByteArray("serial;ip\nSN-A;192.168.0.10\nSN-B;192.168.0.21\n") << true << ownText;
    // The protected card's difference enables the action before any login is asked.
    QTest::newRow("a protected card differs")
        << QByteArray("serial;dhcp\nSN-B;sim\n") << true << ownText;
}

void tst_mainwindow_apply::actionEnabled() {
    QFETCH(QByteArray, sheet);
    QFETCH(bool, enabled);
    QFETCH(QString, toolTip);
    auto window = openWindow({cardLine("SN-A", MAC_A, "192.168.0.10"),
                              cardLine("SN-B", MAC_B, "192.168.0.11", PROTECTED)},
                             sheet);
    auto *action = window->findChild<QAction *>(QStringLiteral("applyPlanAction"));
    QVERIFY(action != nullptr);
    QCOMPARE(action->isEnabled(), enabled);
    // The tooltip carries the reason when the action is disabled and the entry's own text when it
    // is enabled.
    QCOMPARE(action->toolTip(), toolTip);
    // The menu shows its entries' tooltips.
    QVERIFY(child<QMenu>(window.get(), "planMenu")->toolTipsVisible());
    // With no plan open, there is nothing to close.
    if (sheet.isEmpty())
        return;
    // Closed, the plan leaves nothing to apply.
    window->findChild<QAction *>(QStringLiteral("closePlanAction"))->trigger();
    QVERIFY(!action->isEnabled());
    QCOMPARE(action->toolTip(), QStringLiteral("nenhum planejamento aberto"));
}

void tst_mainwindow_apply::searchShowsTheNewState() {
    // Only SN-A differs from the plan, and neither card is protected, so the empty password map is
    // enough.
    auto window = openWindow(
        {cardLine("SN-A", MAC_A, "192.168.0.10"), cardLine("SN-B", MAC_B, "192.168.0.11")},
        QByteArray("serial;ip\nSN-A;192.168.0.20\nSN-B;192.168.0.11\n"));
    auto *action = window->findChild<QAction *>(QStringLiteral("applyPlanAction"));
    QVERIFY(action && action->isEnabled());
    PlanAnswers answers(true, {});
    // The spy is connected before trigger(), so it also counts a search that runs during the
    // apply.
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    action->trigger();
    // The result, then a search a little later that lists the card as it is now.
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QDialog *>(QStringLiteral("planResultDialog")),
                             10000);
    // No search has finished by the time the result appears, so the search that follows comes
    // after the result.
    QVERIFY(searched.isEmpty());
    QVERIFY(searched.wait(10000));
    // Columns 1 and 2 are read as MAC and IP. The list is sorted because the table's row order is
    // not part of the check.
    CardTable cards = cardTable(window.get());
    QStringList ips;
    for (int row = 0; row < cards.rowCount(); ++row)
        ips << cards.item(row, 1).text() + QLatin1Char(' ') + cards.item(row, 2).text();
    ips.sort();
    QCOMPARE(ips, (QStringList{MAC_A + " 192.168.0.20", MAC_B + " 192.168.0.11"}));
    // After the search, every card matches the plan, so nothing is left to apply.
    QVERIFY(!action->isEnabled()); // every card as planned now
    QCOMPARE(settingsSentTo(*sim), QStringList{MAC_A});
}

void tst_mainwindow_apply::addressInSequence_data() {
    QTest::addColumn<QString>("button"); // pressed in the dialog
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("preview"); // "card|now|planned"
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("confirmation"); // its first line; empty: none
    QTest::addColumn<QStringList>("fields");   // the settings commands sent
    QTest::addColumn<QString>("saved");        // the saved sheet, "serial=ip ..."

    const QString gateway = QStringLiteral("10.203.0.254");
    const QStringList preview{"SN-NEW, MAC " + MAC_A + "|0.0.0.0|10.203.0.10",
                              "SN-OUT, MAC " + MAC_B + "|192.168.0.11|10.203.0.11",
                              "|10.203.0.12|Pulado: placa SN-OK, MAC " + MAC_C,
                              "SN-P, MAC " + MAC_D + "|0.0.0.0|10.203.0.13"};
    // The fields a command must carry: the mask and gateway typed in the dialog, with protection
    // taken from the login as in staticAddress.
    const auto sent = [&gateway](const QString &mac, const QString &ip, const QString &login) {
        return QStringLiteral("%1: ip=%2 mask=255.255.255.0 gateway=%3 dhcp=off protected=%4 "
                              "user=%5 password=%6")
            .arg(mac, ip, gateway, login.isEmpty() ? "no" : "yes", login.section(':', 0, 0),
                 login.section(':', 1));
    };
    // Three cards get an address, and only SN-P asks for a login. Just the confirmation's first
    // line is compared.
    QTest::newRow("Aplicar: one confirmation, one login, each card its address")
        << "applyButton"
        << "10.203.0.10" << preview << QString() << "Aplicar o planejamento a 3 placa(s)?"
        << QStringList{sent(MAC_A, "10.203.0.10", ""), sent(MAC_B, "10.203.0.11", ""),
                       sent(MAC_D, "10.203.0.13", "tecnico:s3nha")}
        << QString();
    // Saving writes the serial and IP of each addressed card to the chosen file and sends nothing.
    // The expected text is the sorted "serial=ip" pairs.
    QTest::newRow("Salvar como planejamento: the sheet, nothing sent")
        << "saveButton"
        << "10.203.0.10" << preview << QString() << QString() << QStringList{}
        << "SN-NEW=10.203.0.10 SN-OUT=10.203.0.11 SN-P=10.203.0.13";
    QTest::newRow("Cancelar: nothing sent")
        << "cancelButton"
        << "10.203.0.10" << preview << QString() << QString() << QStringList{} << QString();
    // Starting at .253, the expected message counts one free address for three cards. The preview
    // stays empty and the apply button is disabled, so the test can only press Cancelar.
    QTest::newRow("a range that runs out: nothing to apply")
        << "cancelButton"
        << "10.203.0.253" << QStringList{}
        << "A faixa tem 1 endereço(s) livre(s) e 3 placa(s) precisam de um." << QString()
        << QStringList{} << QString();
}

// Planejamento > "Endereçar em sequência…": the cards that need an address checked, the
// preview with the address skipped and why, then applied through the plan's application
// (what reached the cards, frame by frame), saved as a sheet, or cancelled.
void tst_mainwindow_apply::addressInSequence() {
    QFETCH(QString, button);
    QFETCH(QString, first);
    QFETCH(QStringList, preview);
    QFETCH(QString, message);
    QFETCH(QString, confirmation);
    QFETCH(QStringList, fields);
    QFETCH(QString, saved);
    // SN-OK is written out in full because its mask and gateway differ from cardLine's. It already
    // holds an address in the new range, so it is not checked and its address is skipped.
    auto window =
        openWindow({cardLine("SN-NEW", MAC_A, "0.0.0.0"), cardLine("SN-OUT", MAC_B, "192.168.0.11"),
                    QStringLiteral("serial=SN-OK mac=%1 ip=10.203.0.12 mask=255.255.255.0 "
                                   "gateway=10.203.0.254")
                        .arg(MAC_C),
                    cardLine("SN-P", MAC_D, "0.0.0.0", PROTECTED)},
                   QByteArray());
    // The file is removed first, so whether it exists afterwards shows only this row's doing. The
    // chooser returns the path without any dialog.
    const QString savedPath = dir.filePath(QStringLiteral("batch.csv"));
    QFile::remove(savedPath);
    window->setSaveFileChooser([&savedPath](QWidget *) { return savedPath; });

    QStringList checked;
    QStringList shown;
    QString said;
    bool applyEnabled = false;
    // Polls for the batch dialog and stops at the first hit, so the dialog is handled once.
    QTimer dialogHand;
    connect(&dialogHand, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != QLatin1String("addressBatchDialog"))
            return;
        dialogHand.stop();
        auto *cardsTable = child<QTableWidget>(dialog, "cardsTable");
        for (int row = 0; row < cardsTable->rowCount(); ++row) {
            if (cardsTable->item(row, 0)->checkState() == Qt::Checked)
                checked << cardsTable->item(row, 0)->text();
        }
        // The preview is read right after these fields are set, so the dialog must refresh the
        // preview and the message as the text changes.
        child<QLineEdit>(dialog, "firstEdit")->setText(first);
        child<QLineEdit>(dialog, "maskEdit")->setText(QStringLiteral("255.255.255.0"));
        child<QLineEdit>(dialog, "gatewayEdit")->setText(QStringLiteral("10.203.0.254"));
        auto *previewTable = child<QTableWidget>(dialog, "previewTable");
        for (int row = 0; row < previewTable->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < previewTable->columnCount(); ++column)
                cells << previewTable->item(row, column)->text();
            shown << cells.join(QLatin1Char('|'));
        }
        said = child<QLabel>(dialog, "messageLabel")->text();
        applyEnabled = child<QPushButton>(dialog, "applyButton")->isEnabled();
        // The row's button is found by object name, and clicking it closes the dialog.
        child<QPushButton>(dialog, qPrintable(button))->click();
    });
    dialogHand.start(20);
    // With Aplicar, the apply path shows the confirmation and SN-P's login prompt, and this object
    // answers them. With the other buttons it answers nothing.
    PlanAnswers answers(true, {{"tecnico", "s3nha"}});
    auto *action = window->findChild<QAction *>(QStringLiteral("addressBatchAction"));
    QVERIFY(action != nullptr);
    // trigger() returns once the batch dialog is closed and, with Aplicar, after the confirmation
    // and login have been answered.
    action->trigger();

    QCOMPARE(checked, (QStringList{"SN-NEW", "SN-OUT", "SN-P"}));
    QCOMPARE(shown, preview);
    QCOMPARE(said, message);
    // The apply button is enabled only when no message explains why there is nothing to apply.
    QCOMPARE(applyEnabled, message.isEmpty());
    if (confirmation.isEmpty()) {
        QVERIFY(answers.confirmations.isEmpty());
        // With no confirmation, a short wait gives any command that might still be sent time to
        // arrive.
        QTest::qWait(300);
    } else {
        QCOMPARE(answers.confirmations.size(), 1);
        QVERIFY2(answers.confirmations.first().startsWith(confirmation),
                 qPrintable(answers.confirmations.first()));
        QCOMPARE(answers.prompts, QStringList{"tecnico"});
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QDialog *>(QStringLiteral("planResultDialog")),
                                 20000);
    }
    QCOMPARE(sim->settingsSent(), fields);
    QCOMPARE(QFile::exists(savedPath), !saved.isEmpty());
    if (!saved.isEmpty()) {
        QFile file(savedPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        bool ok = false;
        // A byte order mark at the start of the file is removed before parsing. The header row
        // gives the column of serial and of ip.
        const QList<QStringList> rows =
            CsvReader::parse(QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)), ok);
        QVERIFY(ok && !rows.isEmpty());
        const int serial = int(rows.first().indexOf(QStringLiteral("serial")));
        const int ip = int(rows.first().indexOf(QStringLiteral("ip")));
        QStringList got;
        // value() returns an empty string if a column is missing, so a missing column shows up in
        // the comparison instead of crashing.
        for (int i = 1; i < rows.size(); ++i)
            got << rows[i].value(serial) + QLatin1Char('=') + rows[i].value(ip);
        // Sorted, because the check covers the pairs and not the order of the rows.
        got.sort();
        QCOMPARE(got.join(QLatin1Char(' ')), saved);
    }
}

// The .moc include is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(tst_mainwindow_apply)
#include "tst_mainwindow_apply.moc"
