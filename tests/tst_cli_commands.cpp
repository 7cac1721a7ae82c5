// idevuva-cli on a simulated segment: list, show, set, reboot, factory-reset and firmware,
// their usage errors and exit statuses (0 done, 1 a card failed, 2 bad input), one
// problem line each on standard error (in English or Portuguese), and output fit for pipes.

#include "clirunner.h"
#include "firmwarecard.h"
#include "firmwaretestimage.h"
#include "simulatedcards.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// MAC of UPS-A in siteCards(); rows that name the card by this constant rely on it matching that
// list's text exactly, or the search finds no card and the row's exit status changes.
const QString MAC_A = QStringLiteral("02:5A:C3:E1:00:01");
// MAC of the protected card UPS-P, whose site entry carries the login tecnico; the show, set and
// maintenance rows that need a login or test its refusal address it by this value.
const QString MAC_P = QStringLiteral("02:5A:C3:E1:00:03");
// MAC of the PORT-2 card that listEveryInterface places on the second port; the reboot there is
// sent to this address to show which port a command leaves by.
const QString MAC_2 = QStringLiteral("02:5A:C3:E1:00:21");

// A small site: two open cards, a protected one, and one whose serial is a formula.
QStringList siteCards() {
    return {QStringLiteral("serial=UPS-A mac=02:5A:C3:E1:00:01 ip=192.168.0.21 firmware=2.1.0"),
            QStringLiteral("serial=UPS-B mac=02:5A:C3:E1:00:02 ip=192.168.0.22 dhcp=on"),
            QStringLiteral("serial=UPS-P mac=02:5A:C3:E1:00:03 ip=192.168.0.23 protected=1 "
                           "user=tecnico password=s3nha"),
            QStringLiteral("serial=\"=1+2\" mac=02:5A:C3:E1:00:04 ip=192.168.0.24")};
}

// The network-settings, reboot and factory-reset commands the cards received.
int commandsReceived(const SimulatedCards &sim) {
    // Frames with any other code are not counted, such as the 0 that maintenance() also filters
    // out. A run that only searches therefore leaves the count at 0, and one set, reboot or reset
    // leaves it at 1.
    int count = 0;
    for (const ReceivedFrame &frame : sim.received())
        count += frame.code == 2 || frame.code == 6 || frame.code == 7 ? 1 : 0;
    return count;
}

// Card UPS-A of that site as list --json and show --json give it.
QJsonObject cardAJson() {
    // The key set must equal the sorted list that listJson checks. The interface is
    // hostInterface(1) because a SimulatedCards built without a port number is expected to answer
    // there. The warning uses its machine name, outside-network, not the table's words.
    return QJsonObject{{"serial", "UPS-A"},
                       {"mac", MAC_A},
                       {"ip", "192.168.0.21"},
                       {"mask", "255.255.255.0"},
                       {"gateway", "192.168.0.1"},
                       {"dhcp", false},
                       {"protected", false},
                       {"firmware", "2.1.0"},
                       {"interface", SimulatedCards::hostInterface(1)},
                       {"warnings", QJsonArray{"outside-network"}}};
}

} // namespace

// Each test starts its own SimulatedCards or FirmwareCard and runs the program as a separate
// process through CliRunner. It then checks the exit status, standard output, standard error and
// what the simulated cards received.
class tst_cli_commands : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before everything else, and calls each X_data before X to
    // build that test's rows; a failure here ends the whole run.
    void initTestCase();
    void help_data();
    void help();
    void usageErrors_data();
    void usageErrors();
    void listFormats_data();
    void listFormats();
    void listJson();
    void listEveryInterface();
    void listFailures_data();
    void listFailures();
    void interfaceNotSearched_data();
    void interfaceNotSearched();
    void searchWindowRefused_data();
    void searchWindowRefused();
    void searchWindowAsked_data();
    void searchWindowAsked();
    void problemsInTheUsersLanguage_data();
    void problemsInTheUsersLanguage();
    void helpInTheUsersLanguage_data();
    void helpInTheUsersLanguage();
    void hostileTextsOnATerminalStayText();
    void show_data();
    void show();
    void showJson_data();
    void showJson();
    void set_data();
    void set();
    void maintenance_data();
    void maintenance();
    void factoryResetAsksOnATerminal_data();
    void factoryResetAsksOnATerminal();
    void firmware_data();
    void firmware();
    void simulatorWritesAnImageACardTakes_data();
    void simulatorWritesAnImageACardTakes();
};

void tst_cli_commands::initTestCase() {
    // Without the simulated segment, every later test would fail on its own, so the run stops here
    // with the one message that says how it must be started.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    // The message is the program's path, so a wrong build location shows in the failure itself.
    QVERIFY2(QFileInfo(CliRunner::program()).isExecutable(), qPrintable(CliRunner::program()));
}

void tst_cli_commands::help_data() {
    // The usage is matched as a prefix of standard output, so only its first line or lines are
    // checked, not the whole help.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("usage");

    // The program-wide help starts with the generic COMMAND synopsis rather than a command's own.
    QTest::newRow("program") << QStringList{"--help"} << "Usage: idevuva-cli COMMAND";
    // One row per command, named after the command, checks for example that "list --help" begins
    // with "Usage: idevuva-cli list". Because it is a prefix check, a longer synopsis still
    // passes.
    for (const char *command :
         {"list", "show", "set", "apply", "reboot", "factory-reset", "firmware"})
        QTest::newRow(command)
            << QStringList{QString::fromLatin1(command), "--help"}
            << QStringLiteral("Usage: idevuva-cli %1").arg(QLatin1String(command));
    // firmware takes cards or --all, and the options of a search, not only an address.
    QTest::newRow("firmware synopsis")
        << QStringList{"firmware", "--help"}
        << "Usage: idevuva-cli firmware (TARGET... | --all) FILE [--expect-version V] "
           "[--parallel N] [--max-failures K] [--wait S] [--interface IF] [--json]\n";
}

void tst_cli_commands::help() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, usage);
    // Help must end with status 0, be printed on standard output, and leave standard error empty.
    const CliRun run = CliRunner::run(arguments);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QVERIFY2(run.out.startsWith(usage), qPrintable(run.out));
    QVERIFY(run.err.isEmpty());
}

void tst_cli_commands::usageErrors_data() {
    // Each problem is a substring of the single standard-error line, not the whole line;
    // listFailures and problemsInTheUsersLanguage compare whole lines.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");

    QTest::newRow("no command") << QStringList{} << "No command given";
    QTest::newRow("unknown command") << QStringList{"scan"} << "Unknown command \"scan\"";
    QTest::newRow("unknown option") << QStringList{"list", "--colour"} << "Unknown option --colour";
    // Qt's --help-all is for a window program's options: not taken (nor run as list).
    QTest::newRow("no --help-all")
        << QStringList{"list", "--help-all"} << "Unknown option --help-all";
    // The next two rows give --as-plan before and after the other format, and the message names
    // --as-plan first either way.
    QTest::newRow("json and csv") << QStringList{"list", "--json", "--csv"} << "cannot be combined";
    QTest::newRow("a plan and json")
        << QStringList{"list", "--as-plan", "--json"} << "--as-plan cannot be combined";
    QTest::newRow("a plan and csv")
        << QStringList{"list", "--csv", "--as-plan"} << "--as-plan cannot be combined";
    // A non-number and zero both fail with the same "--wait needs" prefix, so --wait accepts only
    // positive numbers of seconds.
    QTest::newRow("wait not a number") << QStringList{"list", "--wait", "soon"} << "--wait needs";
    QTest::newRow("wait zero") << QStringList{"list", "--wait", "0"} << "--wait needs";
    // list takes no card argument; a stray one is answered with list's usage line, not with a
    // search.
    QTest::newRow("list takes no card")
        << QStringList{"list", "UPS-A"} << "Usage: idevuva-cli list";
    QTest::newRow("show without a card") << QStringList{"show"} << "Usage: idevuva-cli show";
    QTest::newRow("show two cards")
        << QStringList{"show", "UPS-A", "UPS-B"} << "Usage: idevuva-cli show";
    QTest::newRow("set without a card") << QStringList{"set", "--dhcp"} << "Usage: idevuva-cli set";
    // A card with no setting to change is refused before any search starts.
    QTest::newRow("set nothing") << QStringList{"set", "UPS-A"} << "Nothing to set";
    QTest::newRow("set DHCP and address")
        << QStringList{"set", "UPS-A", "--dhcp", "--ip", "10.0.0.1"} << "--dhcp cannot be combined";
    QTest::newRow("set bad address") << QStringList{"set", "UPS-A", "--ip", "10.0.0.256"}
                                     << "--ip \"10.0.0.256\" is not an IPv4 address";
    QTest::newRow("set bad gateway")
        << QStringList{"set", "UPS-A", "--ip", "10.0.0.5", "--gateway", "10.0.0"}
        << "--gateway \"10.0.0\" is not an IPv4 address";
    QTest::newRow("set open and user")
        << QStringList{"set", "UPS-A", "--no-protection", "--user", "x"}
        << "--no-protection cannot be combined";
    // CliRunner::run is used here rather than runOnTerminal, so the program cannot prompt for the
    // login password and must name the option that supplies it.
    QTest::newRow("login without a password, not on a terminal")
        << QStringList{"set", "UPS-P", "--dhcp", "--login", "tecnico"}
        << "A password is needed: give --login-password-file FILE";
    QTest::newRow("reboot without a card") << QStringList{"reboot"} << "Usage: idevuva-cli reboot";
    // Without a terminal, a factory reset is refused with status 2 unless --yes is given;
    // factoryResetAsksOnATerminal covers the prompt.
    QTest::newRow("factory reset piped without --yes")
        << QStringList{"factory-reset", MAC_A} << "give --yes when not on a terminal";
    QTest::newRow("firmware one argument")
        << QStringList{"firmware", "10.203.0.2"} << "Usage: idevuva-cli firmware";
    QTest::newRow("firmware bad address")
        << QStringList{"firmware", "10.203.0", "x.bin"} << "not an IPv4 address";
    // A missing image is bad input (2), and the line ends by saying that nothing went to a card.
    QTest::newRow("firmware missing file")
        << QStringList{"firmware", "10.203.0.2", "/nonexistent/fw.bin"}
        << "/nonexistent/fw.bin: no such file or directory; nothing sent";
    QTest::newRow("apply without a file") << QStringList{"apply"} << "Usage: idevuva-cli apply";
    QTest::newRow("apply missing file")
        << QStringList{"apply", "/nonexistent/site.csv"} << "/nonexistent/site.csv";
}

// This test is run once per usageErrors_data row.
void tst_cli_commands::usageErrors() {
    // Bad usage ends with 2 and one problem line, before anything reaches a card.
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    // The simulator runs even though every row is bad usage, so that any frame the program did
    // send would show up in commandsReceived.
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run(arguments);
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    QCOMPARE(run.errLines().size(), 1);
    // The line must start with the program's name and a colon, the prefix every problem line in
    // these tests carries.
    QVERIFY2(run.err.startsWith(QStringLiteral("idevuva-cli: ")) && run.err.contains(problem),
             qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(commandsReceived(sim), 0);
}

void tst_cli_commands::listFormats_data() {
    // The locale column of this test.
    QTest::addColumn<QString>("lang"); // the locale it runs in; empty: the test's own
    QTest::addColumn<QStringList>("arguments");
    // The expected output of this test, one line per entry.
    QTest::addColumn<QStringList>("lines"); // every line of the output, in order

    // Every site card answers on the first host port, so each row's interface cell holds this
    // name.
    const QString host = SimulatedCards::hostInterface(1);
    // The interface column as wide as the interface's name.
    const QString column = host.leftJustified(9);
    // Fills %1 with the padded interface cell and %2 with the warning as the table words it. It
    // captures column by reference, so it must not outlive this function.
    const auto row = [&column](const char *cells, const char *warning) {
        return QString::fromUtf8(cells).arg(column, QString::fromUtf8(warning));
    };
    // Every card of this site is outside the host's network: each warning named in words,
    // in the table's language, and by its name in the CSV.
    QTest::newRow("table")
        << "C.UTF-8" << QStringList{"list"}
        << QStringList{
               QStringLiteral(
                   "SERIAL  MAC                IP            MASK           GATEWAY      "
                   "DHCP  PROTECTED  FIRMWARE  %1  WARNINGS")
                   .arg(QStringLiteral("INTERFACE").leftJustified(host.size())),
               row("UPS-A   02:5A:C3:E1:00:01  192.168.0.21  255.255.255.0  192.168.0.1  no    no "
                   "        2.1.0     %1  %2",
                   "outside network"),
               row("UPS-B   02:5A:C3:E1:00:02  192.168.0.22  255.255.255.0  192.168.0.1  yes   no "
                   "        1.0.0     %1  %2",
                   "outside network"),
               row("UPS-P   02:5A:C3:E1:00:03  192.168.0.23  255.255.255.0  192.168.0.1  no    yes"
                   "        1.0.0     %1  %2",
                   "outside network"),
               row("=1+2    02:5A:C3:E1:00:04  192.168.0.24  255.255.255.0  192.168.0.1  no    no "
                   "        1.0.0     %1  %2",
                   "outside network")};
    // The Portuguese headers change the widths. SÉRIE has 5 characters, so "UPS-A" takes 7 here
    // instead of 8. Yes and no become sim and não in the DHCP and PROTEGIDA cells.
    QTest::newRow("table in Portuguese")
        << "pt_BR.UTF-8" << QStringList{"list"}
        << QStringList{
               QString::fromUtf8(
                   "SÉRIE  MAC                IP            MÁSCARA        GATEWAY      "
                   "DHCP  PROTEGIDA  FIRMWARE  %1  AVISOS")
                   .arg(QStringLiteral("INTERFACE").leftJustified(host.size())),
               row("UPS-A  02:5A:C3:E1:00:01  192.168.0.21  255.255.255.0  192.168.0.1  não   não"
                   "        2.1.0     %1  %2",
                   "fora da rede"),
               row("UPS-B  02:5A:C3:E1:00:02  192.168.0.22  255.255.255.0  192.168.0.1  sim   não"
                   "        1.0.0     %1  %2",
                   "fora da rede"),
               row("UPS-P  02:5A:C3:E1:00:03  192.168.0.23  255.255.255.0  192.168.0.1  não   sim"
                   "        1.0.0     %1  %2",
                   "fora da rede"),
               row("=1+2   02:5A:C3:E1:00:04  192.168.0.24  255.255.255.0  192.168.0.1  não   não"
                   "        1.0.0     %1  %2",
                   "fora da rede")};
    // The CSV has four columns joined by semicolons, its header text is fixed, and warnings use
    // their machine names. The formula serial is written with a leading apostrophe, so a
    // spreadsheet shows it as text rather than computing it.
    const QStringList csv{QString::fromUtf8("IP;Número de série;MAC ADDRESS;warnings"),
                          "192.168.0.21;UPS-A;02:5A:C3:E1:00:01;outside-network",
                          "192.168.0.22;UPS-B;02:5A:C3:E1:00:02;outside-network",
                          "192.168.0.23;UPS-P;02:5A:C3:E1:00:03;outside-network",
                          "192.168.0.24;'=1+2;02:5A:C3:E1:00:04;outside-network"};
    // An empty locale runs the program with the test's own environment through CliRunner::run.
    QTest::newRow("the program's CSV, formula guarded")
        << "" << QStringList{"list", "--csv"} << csv;
    // All site cards answer on the first port, so limiting the search to it must give the same
    // CSV.
    QTest::newRow("one interface")
        << "" << QStringList{"list", "--csv", "--interface", host} << csv;
}

void tst_cli_commands::listFormats() {
    QFETCH(QString, lang);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // runInLanguage is used only when the row names a locale.
    const CliRun run =
        lang.isEmpty() ? CliRunner::run(arguments) : CliRunner::runInLanguage(lang, arguments);
    QVERIFY2(run.finished && run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));
    // Output that ends with a newline splits into the lines plus one empty string; takeLast
    // removes that string and asserts that it was there.
    QStringList shown = run.out.split(QLatin1Char('\n'));
    QCOMPARE(shown.takeLast(), QString()); // every line ends
    // The cards answer in any order: the header first, then the same lines.
    QCOMPARE(shown.value(0), lines.value(0));
    QStringList expected = lines.mid(1);
    QStringList rows = shown.mid(1);
    expected.sort();
    rows.sort();
    QCOMPARE(rows, expected);
}

void tst_cli_commands::listJson() {
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run({QStringLiteral("list"), QStringLiteral("--json")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QJsonParseError error;
    // The whole standard output must be a single JSON document; any text printed around it would
    // make the parse fail.
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(document.isArray());
    // One element per site card, four in all.
    QCOMPARE(document.array().size(), 4);
    QJsonObject cardA;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject card = value.toObject();
        // QJsonObject::keys returns keys in sorted order, so this list is alphabetical and checks
        // that every card has exactly these ten keys.
        QCOMPARE(card.keys(), (QStringList{"dhcp", "firmware", "gateway", "interface", "ip", "mac",
                                           "mask", "protected", "serial", "warnings"}));
        // dhcp and protected must be JSON booleans, not the yes/no text of the table.
        QVERIFY(card.value(QStringLiteral("dhcp")).isBool() &&
                card.value(QStringLiteral("protected")).isBool());
        // Only the card with MAC_A is kept. If none had it, cardA would stay empty and the
        // comparison below would fail.
        if (card.value(QStringLiteral("mac")).toString() == MAC_A)
            cardA = card;
    }
    QCOMPARE(cardA, cardAJson());
}

void tst_cli_commands::listEveryInterface() {
    // One search on both ports: each card with the interface it answered on.
    SimulatedCards first({QStringLiteral("serial=PORT-1 mac=02:5A:C3:E1:00:11")}, 1);
    SimulatedCards second({QStringLiteral("serial=PORT-2 mac=02:5A:C3:E1:00:21")}, 2);
    QVERIFY2(first.isReady(), qPrintable(first.error()));
    QVERIFY2(second.isReady(), qPrintable(second.error()));
    // --wait 3 keeps the search going for three seconds so that both ports have time to answer.
    const CliRun run = CliRunner::run({QStringLiteral("list"), QStringLiteral("--json"),
                                       QStringLiteral("--wait"), QStringLiteral("3")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    // The map is keyed by serial; a serial reported twice would overwrite itself, and the size
    // check below catches any card beyond the two.
    QMap<QString, QString> interfaces;
    for (const QJsonValue &value : QJsonDocument::fromJson(run.out.toUtf8()).array())
        interfaces.insert(value[QStringLiteral("serial")].toString(),
                          value[QStringLiteral("interface")].toString());
    QCOMPARE(interfaces.value(QStringLiteral("PORT-1")), SimulatedCards::hostInterface(1));
    QCOMPARE(interfaces.value(QStringLiteral("PORT-2")), SimulatedCards::hostInterface(2));
    QCOMPARE(interfaces.size(), 2);

    // A command to the card on the second port goes out of that port.
    const CliRun reboot = CliRunner::run({QStringLiteral("reboot"), MAC_2});
    QVERIFY2(reboot.finished && reboot.exitCode == 0, qPrintable(reboot.failText()));
    QCOMPARE(commandsReceived(second), 1);
}

void tst_cli_commands::listFailures_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("arguments");
    // The problem column is compared with the whole line, prefix included.
    QTest::addColumn<QString>("problem"); // the one line on standard error, whole

    // An interface that is missing or cannot carry card frames is bad usage, said before
    // any search with the interfaces that can.
    QStringList hosts{SimulatedCards::hostInterface(1), SimulatedCards::hostInterface(2)};
    hosts.sort();
    const QString usable = hosts.join(QStringLiteral(", "));
    QTest::newRow("no such interface")
        << "C.UTF-8" << QStringList{"list", "--interface", "nosuch0"}
        << "idevuva-cli: --interface nosuch0 is not a usable interface; usable: " + usable;
    // Only the surrounding words are translated; the interface names and the option stay as typed.
    QTest::newRow("no such interface, Portuguese")
        << "pt_BR.UTF-8" << QStringList{"list", "--interface", "nosuch0"}
        << QString::fromUtf8("idevuva-cli: --interface nosuch0 não é uma interface utilizável; "
                             "utilizáveis: ") +
               usable;
    // Loopback exists but is not counted as usable, so it gets the same message as a name that
    // does not exist.
    QTest::newRow("loopback carries no card frames")
        << "C.UTF-8" << QStringList{"list", "--json", "--interface", "lo"}
        << "idevuva-cli: --interface lo is not a usable interface; usable: " + usable;
    // The check happens before the password for --user would be asked for, so this row gives no
    // password and still ends with the interface problem.
    QTest::newRow("set, before its password is asked for")
        << "C.UTF-8" << QStringList{"set", "UPS-A", "--user", "admin", "--interface", "eth9"}
        << "idevuva-cli: --interface eth9 is not a usable interface; usable: " + usable;
    // watch is not among the commands this file otherwise tests, yet it must reject a bad
    // interface the same way.
    QTest::newRow("watch") << "C.UTF-8" << QStringList{"watch", "--interface", "eth9"}
                           << "idevuva-cli: --interface eth9 is not a usable interface; usable: " +
                                  usable;
}

void tst_cli_commands::listFailures() {
    QFETCH(QString, lang);
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    // No simulator is started, because each problem here must come before any search.
    const CliRun run = CliRunner::runInLanguage(lang, arguments);
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    // Exactly one line on standard error, equal to the expected one word for word.
    QCOMPARE(run.errLines(), QStringList{problem});
    QVERIFY(run.out.isEmpty());
}

// The host end of a pair made unable to carry card frames for a while: an MTU below the
// frame's, so that every send on it fails. The MTU is set back when it goes.
class FrameTooLong {
public:
    // Runs "ip link set dev IF mtu 100" at construction. m_set records whether that command
    // succeeded, and the test checks it through isSet() before relying on the lowered MTU.
    explicit FrameTooLong(const QString &interface) : m_interface(interface) {
        m_set = ip({"link", "set", "dev", interface, "mtu", "100"});
    }
    // Puts the MTU back to 1500 only when the constructor's change succeeded, so a failed set
    // leaves the link as it was.
    ~FrameTooLong() {
        if (m_set)
            ip({"link", "set", "dev", m_interface, "mtu", "1500"});
    }
    bool isSet() const { return m_set; }

private:
    // Returns true only if the ip tool finishes within 10 seconds, exits normally and reports
    // status 0. A missing tool, a timeout or a refusal all give false.
    static bool ip(const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("ip"), arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    // The interface name is kept so that the destructor can restore that same link.
    QString m_interface;
    // Whether the MTU was lowered, which is what tells the destructor that something needs
    // restoring.
    bool m_set = false;
};

void tst_cli_commands::interfaceNotSearched_data() {
    // The placeholders SHEET, SHEET-2 and IMAGE are replaced with real file paths in
    // interfaceNotSearched before the program runs.
    QTest::addColumn<QStringList>("arguments"); // SHEET: a plan naming PORT-1; IMAGE: an image
    QTest::addColumn<QString>("shown");         // in the output: what was found
    // A count of standard-error lines, not text; the first line must always be the one about the
    // second port.
    QTest::addColumn<int>("problems");          // lines on standard error, the interface's first

    QTest::newRow("list") << QStringList{"list"} << "PORT-1" << 1;
    QTest::newRow("list --json") << QStringList{"list", "--json"} << "\"PORT-1\"" << 1;
    // A search kept open by --wait still reports the failed port once, not once per attempt.
    QTest::newRow("list --wait: said once") << QStringList{"list", "--wait", "2"} << "PORT-1" << 1;
    QTest::newRow("check") << QStringList{"check", "SHEET"} << "as planned" << 1;
    QTest::newRow("apply") << QStringList{"apply", "SHEET"} << "unchanged" << 1;
    QTest::newRow("firmware --all")
        << QStringList{"firmware", "--all", "IMAGE", "--expect-version", "2.1.0"} << "unchanged"
        << 1;
    QTest::newRow("watch's first search")
        << QStringList{"watch", "--format", "json"} << "PORT-1" << 1;
    // The card the plan names is on the interface not searched: not found, which is no
    // fault of the plan's (status 1, not 2), its line said after the interface's.
    QTest::newRow("apply, its card not found") << QStringList{"apply", "SHEET-2"} << "" << 2;
}

void tst_cli_commands::interfaceNotSearched() {
    // PORT-1 answers on the first port; the second cannot be searched. What was found is
    // given, the second port is said once, with why, and the status is 1.
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    QFETCH(int, problems);
    // The card's ip and firmware are the values the sheet and the --expect-version of the firmware
    // row give, which is what lets check, apply and firmware report it as planned or unchanged.
    SimulatedCards first({QStringLiteral("serial=PORT-1 mac=02:5A:C3:E1:00:11 "
                                         "ip=192.168.0.31 firmware=2.1.0")},
                         1);
    SimulatedCards second({QStringLiteral("serial=PORT-2 mac=02:5A:C3:E1:00:21")}, 2);
    QVERIFY2(first.isReady(), qPrintable(first.error()));
    QVERIFY2(second.isReady(), qPrintable(second.error()));
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("plan.csv"));
    const QString image = dir.filePath(QStringLiteral("card.bin"));
    const QString secondSheet = dir.filePath(QStringLiteral("plan-2.csv"));
    // write() is used for the plan sheets too, which are semicolon-separated text with a serial
    // column; the second sheet names PORT-2, the card on the port that cannot be searched.
    QVERIFY(FirmwareTestImage::write(sheet, "serial;ip\nPORT-1;192.168.0.31\n"));
    QVERIFY(FirmwareTestImage::write(secondSheet, "serial;dhcp\nPORT-2;sim\n"));
    QVERIFY(FirmwareTestImage::write(image, FirmwareTestImage::valid(4096)));
    // arguments is this test's own copy from QFETCH, so replacing the placeholders through the
    // reference leaves the row data as it was.
    for (QString &argument : arguments) {
        if (argument == QLatin1String("SHEET"))
            argument = sheet;
        else if (argument == QLatin1String("SHEET-2"))
            argument = secondSheet;
        else if (argument == QLatin1String("IMAGE"))
            argument = image;
    }
    // tooLong is declared after both simulators, so it is destroyed first and the MTU comes back
    // before they stop.
    const QString failing = SimulatedCards::hostInterface(2);
    const FrameTooLong tooLong(failing);
    QVERIFY(tooLong.isSet());

    const CliRun run = CliRunner::run(arguments);
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.failText()));
    QVERIFY2(run.out.contains(shown), qPrintable(run.failText()));
    // PORT-2 can only have been reached through the failing port, so its serial must not appear in
    // the output.
    QVERIFY2(!run.out.contains(QStringLiteral("PORT-2")), qPrintable(run.failText()));
    const QStringList said = run.errLines();
    QCOMPARE(said.size(), problems);
    // Only the start of the line is fixed; the system's reason that follows it may vary.
    QVERIFY2(said.first().startsWith(QStringLiteral("idevuva-cli: Interface %1 could not be "
                                                    "searched: cannot use the network interface")
                                         .arg(failing)),
             qPrintable(said.first()));
    // Neither card may have received a settings command, not even in the apply rows.
    QCOMPARE(first.settingsCommandsReceived(), 0);
    QCOMPARE(second.settingsCommandsReceived(), 0);
}

void tst_cli_commands::searchWindowRefused_data() {
    QTest::addColumn<QString>("lang");
    // The raw value put into the environment; each value is also its row's name.
    QTest::addColumn<QString>("window"); // IDEVUVA_SEARCH_WINDOW_MS
    QTest::addColumn<QString>("problem");

    // %1 receives the value exactly as given, so spaces and signs show inside the quotes.
    const QString english = QStringLiteral(
        "idevuva-cli: IDEVUVA_SEARCH_WINDOW_MS must be a whole number of milliseconds from 250 "
        "to 10000, not \"%1\"");
    // These values are all refused: outside 250 to 10000, written with a sign, a space, a unit, an
    // exponent or a decimal point, or too large for a 64-bit integer.
    for (const char *window : {"abc", "0", "249", "10001", "99999", "-800", "+800", " 800", "800ms",
                               "8e2", "800.0", "99999999999999999999"})
        QTest::newRow(window) << "C.UTF-8" << QString::fromLatin1(window)
                              << english.arg(QLatin1String(window));
    QTest::newRow("Portuguese")
        << "pt_BR.UTF-8"
        << "abc"
        << QString::fromUtf8("idevuva-cli: IDEVUVA_SEARCH_WINDOW_MS deve ser um número inteiro de "
                             "milissegundos de 250 a 10000, não \"abc\"");
}

// A search window that the link does not take is refused before anything is sent.
void tst_cli_commands::searchWindowRefused() {
    QFETCH(QString, lang);
    QFETCH(QString, window);
    QFETCH(QString, problem);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // runWith sets both variables in the program's environment; LC_ALL chooses the language of the
    // problem line.
    const CliRun run = CliRunner::runWith(
        {{QStringLiteral("IDEVUVA_SEARCH_WINDOW_MS"), window}, {QStringLiteral("LC_ALL"), lang}},
        {QStringLiteral("list")});
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    QCOMPARE(run.errLines(), QStringList{problem});
    QVERIFY(run.out.isEmpty());
    // A refused run ends quickly, so this pause gives any stray frame time to reach the simulator
    // before the count is checked.
    QTest::qWait(300); // anything sent would have reached the simulator by now
    QCOMPARE(sim.received().size(), 0);
}

void tst_cli_commands::searchWindowAsked_data() {
    QTest::addColumn<QString>("window"); // IDEVUVA_SEARCH_WINDOW_MS
    QTest::addColumn<bool>("quick");     // well under the program's 2.5 s, else at least that

    QTest::newRow("300 ms") << "300" << true;
    QTest::newRow("the shortest, 250 ms") << "250" << true;
    // An empty value falls back to the program's own window of 2.5 s, the default named in list's
    // help.
    QTest::newRow("empty: the program's own") << "" << false;
}

// The window asked for is the one each search waits: a short one ends the search early,
// and the cards still answer within it. (Wide bounds: a behaviour, not a speed.)
void tst_cli_commands::searchWindowAsked() {
    QFETCH(QString, window);
    QFETCH(bool, quick);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QElapsedTimer clock;
    clock.start();
    // The clock includes starting the program and the whole search, which is why the quick bound
    // is 2000 ms rather than close to the 300 or 250 asked for.
    const CliRun run = CliRunner::runWith({{QStringLiteral("IDEVUVA_SEARCH_WINDOW_MS"), window}},
                                          {QStringLiteral("list"), QStringLiteral("--json")});
    const qint64 took = clock.elapsed();
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // All four site cards must still answer within the shortest window.
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).array().size(), siteCards().size());
    // A short window must finish in under 2000 ms. The default one must take at least 2400 ms, a
    // 100 ms margin below its 2.5 s.
    if (quick)
        QVERIFY2(took < 2000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    else
        QVERIFY2(took >= 2400, qPrintable(QStringLiteral("%1 ms").arg(took)));
}

void tst_cli_commands::problemsInTheUsersLanguage_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("problem"); // the one line on standard error, whole

    const QStringList site = siteCards();
    const QString en = QStringLiteral("C.UTF-8");
    const QString pt = QStringLiteral("pt_BR.UTF-8");
    // Adds two rows per case, an English one and a Portuguese one with ", Portuguese" appended to
    // its name. Both get the "idevuva-cli: " prefix and share the same cards, arguments and
    // status.
    const auto both = [&](const char *name, const QStringList &cards, const QStringList &arguments,
                          int exitCode, const char *english, const char *portuguese) {
        QTest::newRow(name) << cards << en << arguments << exitCode
                            << QStringLiteral("idevuva-cli: ") + QString::fromUtf8(english);
        QTest::newRow(qPrintable(QStringLiteral("%1, Portuguese").arg(QLatin1String(name))))
            << cards << pt << arguments << exitCode
            << QStringLiteral("idevuva-cli: ") + QString::fromUtf8(portuguese);
    };
    // An empty card list means no simulator runs, because these problems are found before any
    // search.
    both("unknown option", {}, {"list", "--colour"}, 2,
         "Unknown option --colour (see idevuva-cli list --help)",
         "Opção desconhecida --colour (veja idevuva-cli list --help)");
    // An option as it was typed, with one dash or two.
    both("unknown option with one dash", {}, {"list", "-j"}, 2,
         "Unknown option -j (see idevuva-cli list --help)",
         "Opção desconhecida -j (veja idevuva-cli list --help)");
    // A file that cannot be opened: the file, then the system's reason, for every command.
    both("a sheet that is not there, check", {}, {"check", "/nonexistent/plan.csv"}, 2,
         "/nonexistent/plan.csv: no such file or directory",
         "/nonexistent/plan.csv: arquivo ou diretório inexistente");
    both("a sheet that is not there, apply", {}, {"apply", "/nonexistent/plan.csv"}, 2,
         "/nonexistent/plan.csv: no such file or directory",
         "/nonexistent/plan.csv: arquivo ou diretório inexistente");
    both("an image that is not there, firmware", {}, {"firmware", "UPS-A", "/nonexistent/fw.bin"},
         2, "/nonexistent/fw.bin: no such file or directory; nothing sent",
         "/nonexistent/fw.bin: arquivo ou diretório inexistente; nada foi enviado");
    both("missing value", {}, {"list", "--wait"}, 2,
         "--wait needs a value (see idevuva-cli list --help)",
         "--wait precisa de um valor (veja idevuva-cli list --help)");
    both("a value to a flag", {}, {"list", "--json=yes"}, 2,
         "--json takes no value (see idevuva-cli list --help)",
         "--json não aceita valor (veja idevuva-cli list --help)");
    both("no command", {}, {}, 2, "No command given (see idevuva-cli --help)",
         "Nenhum comando informado (veja idevuva-cli --help)");
    // The explanation in brackets is given once on the line, not repeated.
    both("not an address, said once", {}, {"set", "UPS-A", "--mask", "255.255.0"}, 2,
         "--mask \"255.255.0\" is not an IPv4 address (four numbers from 0 to 255 with dots "
         "between)",
         "--mask \"255.255.0\" não é um endereço IPv4 (quatro números de 0 a 255 separados por "
         "pontos)");
    // After the search: the card's gateway, which the user did not type, named as the
    // card's, and the option that would fix it.
    both("address alone, the card's gateway outside", site, {"set", "UPS-A", "--ip", "10.9.0.5"}, 2,
         "The card's present gateway 192.168.0.1 is outside the network of "
         "10.9.0.5/255.255.255.0; give --gateway",
         "O gateway atual da placa, 192.168.0.1, está fora da rede de 10.9.0.5/255.255.255.0; use "
         "--gateway");
    both("mask option", site, {"set", "UPS-A", "--mask", "255.0.255.0"}, 2,
         "--mask 255.0.255.0 is not a usable network mask (contiguous, /1 to /30)",
         "--mask 255.0.255.0 não é uma máscara de rede utilizável (contígua, de /1 a /30)");
    both("another card's address, said once", site, {"set", "UPS-A", "--ip", "192.168.0.22"}, 2,
         "--ip 192.168.0.22 is already used by another card (UPS-B, MAC 02:5A:C3:E1:00:02)",
         "--ip 192.168.0.22 já é usado por outra placa (UPS-B, MAC 02:5A:C3:E1:00:02)");
    // A card's refusal: on standard error only, not in a table on standard output too.
    both("refused by the card, said once",
         QStringList{"serial=R mac=02:5A:C3:E1:00:41 reply=refuse"}, {"set", "R", "--dhcp"}, 1,
         "Card 02:5A:C3:E1:00:41 (serial \"R\"): refused: the card refused the command (reply "
         "code 4)",
         "Placa 02:5A:C3:E1:00:41 (número de série \"R\"): recusado: A placa recusou o comando "
         "(código de resposta 4)");
}

void tst_cli_commands::problemsInTheUsersLanguage() {
    QFETCH(QStringList, cards);
    QFETCH(QString, lang);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, problem);
    // The simulator is created only for rows that list cards, and it is destroyed when the test
    // returns.
    std::unique_ptr<SimulatedCards> sim;
    if (!cards.isEmpty()) {
        sim = std::make_unique<SimulatedCards>(cards);
        QVERIFY2(sim->isReady(), qPrintable(sim->error()));
    }
    const CliRun run = CliRunner::runInLanguage(lang, arguments);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    QCOMPARE(run.errLines(), QStringList{problem});
    // Problems go to standard error only; standard output must stay empty even when a card was
    // reached.
    QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
}

void tst_cli_commands::helpInTheUsersLanguage_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("help"); // list --help, whole

    // The whole help text is compared, with every space of its column layout and the final
    // newline, so any change in wording or width means changing this row.
    QTest::newRow("English")
        << "C.UTF-8"
        << "Usage: idevuva-cli list [--json|--csv|--as-plan] [--interface IF] [--wait "
           "SECONDS]\n"
           "Searches every usable interface (or one) for cards and lists them.\n"
           "\n"
           "Options:\n"
           "  -h, --help        Shows this help.\n"
           "  --json            A JSON array for scripts.\n"
           "  --csv             The program's exported list (CSV).\n"
           "  --as-plan         The cards as a site plan: the sheet apply and check read,\n"
           "                    with each card's settings now (the window's \"Exportar\n"
           "                    planejamento\").\n"
           "  --interface <IF>  Search only this interface.\n"
           "  --wait <SECONDS>  Keep searching this long (default: one search, "
           "2.5 s).\n";
    // The placeholders IF and SECONDS stay in English, and the default is written with a decimal
    // comma, 2,5 s.
    QTest::newRow("Portuguese")
        << "pt_BR.UTF-8"
        << QString::fromUtf8("Uso: idevuva-cli list [--json|--csv|--as-plan] [--interface IF] "
                             "[--wait "
                             "SECONDS]\n"
                             "Procura placas em todas as interfaces utilizáveis (ou em uma) e as "
                             "lista.\n"
                             "\n"
                             "Opções:\n"
                             "  -h, --help        Mostra esta ajuda.\n"
                             "  --json            Um vetor JSON para scripts.\n"
                             "  --csv             A lista exportada pelo programa (CSV).\n"
                             "  --as-plan         As placas como planejamento: a planilha que "
                             "apply e check\n"
                             "                    leem, com as configurações atuais de cada "
                             "placa (o \"Exportar\n"
                             "                    planejamento\" da janela).\n"
                             "  --interface <IF>  Procura somente nesta interface.\n"
                             "  --wait <SECONDS>  Procura durante este tempo (padrão: uma procura, "
                             "2,5 s).\n");
}

void tst_cli_commands::helpInTheUsersLanguage() {
    QFETCH(QString, lang);
    QFETCH(QString, help);
    const CliRun run =
        CliRunner::runInLanguage(lang, {QStringLiteral("list"), QStringLiteral("--help")});
    // Help in either language must end with status 0 and print nothing on standard error.
    QVERIFY2(run.finished && run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));
    QCOMPARE(run.out, help);
}

void tst_cli_commands::hostileTextsOnATerminalStayText() {
    // A forged serial with terminal escapes and a line break is shown as \xNN.
    SimulatedCards sim({QStringLiteral("serial=\"a\\x1b[31mred\\nb\\x07\" mac=02:5A:C3:E1:00:09")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run({QStringLiteral("list")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QVERIFY2(run.out.contains(QStringLiteral("a\\x1b[31mred\\x0ab\\x07")), qPrintable(run.out));
    // No raw escape or bell character may reach the terminal.
    QVERIFY(!run.out.contains(QChar(0x1b)) && !run.out.contains(QChar(0x07)));
    // Two newlines mean the header and one card row, so the line break inside the serial did not
    // split the row.
    QCOMPARE(run.out.count(QLatin1Char('\n')), 2);
}

void tst_cli_commands::show_data() {
    // Further cards added to siteCards() for one row.
    QTest::addColumn<QStringList>("extraCards"); // beside the site's
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // standard output, line by line
    QTest::addColumn<QString>("problem");   // standard error's one line, or none

    const QString host = SimulatedCards::hostInterface(1);
    QTest::newRow("by serial") << QStringList{} << QStringList{"show", "UPS-A"} << 0
                               << QStringList{"Serial number:       UPS-A",
                                              "MAC address:         02:5A:C3:E1:00:01",
                                              "URL for access:      http://192.168.0.21",
                                              "Firmware version:    2.1.0",
                                              "Network mask:        255.255.255.0",
                                              "Default gateway:     192.168.0.1",
                                              "Password protected:  no",
                                              "Network interface:   " + host,
                                              "Warnings:            outside network"}
                               << QString();
    // MAC_P written in lower case with dashes, "02-5a-c3-e1-00-03", must still find UPS-P.
    QTest::newRow("a protected card by its MAC, in lower case, on one interface")
        << QStringList{}
        << QStringList{"show", MAC_P.toLower().replace(':', '-'), "--interface", host} << 0
        << QStringList{"Serial number:       UPS-P",
                       "MAC address:         02:5A:C3:E1:00:03",
                       "URL for access:      http://192.168.0.23",
                       "Firmware version:    1.0.0",
                       "Network mask:        255.255.255.0",
                       "Default gateway:     192.168.0.1",
                       "Password protected:  yes",
                       "Network interface:   " + host,
                       "Warnings:            outside network"}
        << QString();
    // A card nobody answers for gives status 1 with nothing on standard output.
    QTest::newRow("no card answers to it")
        << QStringList{} << QStringList{"show", "UPS-Z"} << 1 << QStringList{}
        << "No card with serial \"UPS-Z\" answered the search";
    // The MAC as written anywhere, without separators; a card on the same address named.
    QTest::newRow("by its MAC without separators, a conflict naming the other card")
        << QStringList{"serial=UPS-C mac=02:5A:C3:E1:00:05 ip=192.168.0.21"}
        << QStringList{"show", "025ac3e10001"} << 0
        << QStringList{"Serial number:       UPS-A",
                       "MAC address:         02:5A:C3:E1:00:01",
                       "URL for access:      http://192.168.0.21",
                       "Firmware version:    2.1.0",
                       "Network mask:        255.255.255.0",
                       "Default gateway:     192.168.0.1",
                       "Password protected:  no",
                       "Network interface:   " + host,
                       "Warnings:            conflict (with UPS-C, MAC 02:5A:C3:E1:00:05), "
                       "outside network"}
        << QString();
}

void tst_cli_commands::show() {
    QFETCH(QStringList, extraCards);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QString, problem);
    // The extra cards are added to the whole site, so each show row also picks out the one card it
    // asks for among the others.
    SimulatedCards sim(siteCards() + extraCards);
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run(arguments);
    QVERIFY2(run.finished && run.exitCode == status, qPrintable(run.failText()));
    QStringList shown = run.out.split(QLatin1Char('\n'));
    QCOMPARE(shown.takeLast(), QString()); // every line ends
    QCOMPARE(shown, lines);
    if (problem.isEmpty()) {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    } else {
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    }
    // This check covers the failing row too, where no card matched.
    QCOMPARE(commandsReceived(sim), 0); // it only looks
}

void tst_cli_commands::showJson_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("by MAC") << MAC_A << cardAJson();
    // The same MAC written as three dotted groups of four hex digits.
    QTest::newRow("by MAC in groups of four, dotted")
        << QStringLiteral("025a.c3e1.0001") << cardAJson();
    // Built from cardAJson, so UPS-P is expected with the same interface, mask, gateway and
    // warnings; only the fields that differ are replaced.
    QJsonObject protectedCard = cardAJson();
    protectedCard.insert("serial", "UPS-P");
    protectedCard.insert("mac", MAC_P);
    protectedCard.insert("ip", "192.168.0.23");
    protectedCard.insert("protected", true);
    protectedCard.insert("firmware", "1.0.0");
    QTest::newRow("a protected card by serial") << QStringLiteral("UPS-P") << protectedCard;
}

void tst_cli_commands::showJson() {
    // The card as list --json gives it, its warnings worked out among every card listed.
    QFETCH(QString, card);
    QFETCH(QJsonObject, expected);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run({QStringLiteral("show"), card, QStringLiteral("--json")});
    QVERIFY2(run.finished && run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // show --json prints one object, not the one-element array that list --json would give.
    QVERIFY(document.isObject());
    QCOMPARE(document.object(), expected);
}

void tst_cli_commands::set_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input"); // standard input: the passwords
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("sent");        // network-settings commands the card received
    // An empty cell means standard output must be empty.
    QTest::addColumn<QString>("result");  // in the output
    QTest::addColumn<QString>("problem"); // in the one problem line; empty: none

    const QStringList site = siteCards();
    const QByteArray none;
    // All three network values are given, so the card's present gateway is not consulted.
    QTest::newRow("static by MAC")
        << site << QStringList{"set",    MAC_A,         "--ip",      "10.50.0.5",
                               "--mask", "255.255.0.0", "--gateway", "10.50.0.1"}
        << none << 0 << 1 << "applied and verified"
        << "";
    QTest::newRow("DHCP by serial")
        << site << QStringList{"set", "UPS-A", "--dhcp"} << none << 0 << 1 << "applied and verified"
        << "";
    QTest::newRow("address alone, lower-case MAC")
        << site << QStringList{"set", "02-5a-c3-e1-00-01", "--ip", "192.168.0.106"} << none << 0
        << 1 << "applied and verified"
        << "";
    // "-" reads the new password from standard input, here "pw" followed by a newline.
    QTest::newRow("protect with a user")
        << site << QStringList{"set", "UPS-A", "--user", "admin", "--password-file", "-"}
        << QByteArray("pw\n") << 0 << 1 << "applied and verified"
        << "";
    // The card is found by its serial as stored, "=1+2", not by the apostrophe form the CSV shows.
    QTest::newRow("formula serial by its text")
        << site << QStringList{"set", "=1+2", "--dhcp"} << none << 0 << 1 << "applied and verified"
        << "";
    QTest::newRow("no such card") << site << QStringList{"set", "UPS-Z", "--dhcp"} << none << 1 << 0
                                  << ""
                                  << "No card with serial \"UPS-Z\" answered the search";
    // Two cards with the same serial make the target ambiguous. That is bad input (2), and nothing
    // is sent.
    QTest::newRow("serial of two cards")
        << QStringList{"serial=TWIN mac=02:5A:C3:E1:00:31", "serial=TWIN mac=02:5A:C3:E1:00:32"}
        << QStringList{"set", "TWIN", "--dhcp"} << none << 2 << 0 << ""
        << "matches 2 cards";
    QTest::newRow("user without a password, not on a terminal")
        << site << QStringList{"set", "UPS-A", "--user", "admin"} << none << 2 << 0 << ""
        << "A password is needed: give --password-file FILE";
    // thirteen letters, one more than the limit the message names.
    QTest::newRow("user of 13 bytes")
        << site << QStringList{"set", "UPS-A", "--user", "abcdefghijklm", "--password-file", "-"}
        << QByteArray("x\n") << 2 << 0 << ""
        << "at most 12 bytes";
    QTest::newRow("protected card without login")
        << site << QStringList{"set", MAC_P, "--dhcp"} << none << 1 << 0 << ""
        << "the card is protected";
    // The password differs from the card's only in the case of its first letter, which is enough
    // for a refusal with status 1 and nothing sent.
    QTest::newRow("protected card, wrong password")
        << site
        << QStringList{"set", MAC_P, "--dhcp", "--login", "tecnico", "--login-password-file", "-"}
        << QByteArray("S3nha\n") << 1 << 0 << ""
        << "does not match";
    QTest::newRow("protected card with its login")
        << site
        << QStringList{"set", MAC_P, "--dhcp", "--login", "tecnico", "--login-password-file", "-"}
        << QByteArray("s3nha\n") << 0 << 1 << "applied and verified"
        << "";
    QTest::newRow("remove the protection")
        << site << QStringList{"set",     MAC_P,     "--no-protection",
                               "--login", "tecnico", "--login-password-file",
                               "-"}
        << QByteArray("s3nha\n") << 0 << 1 << "applied and verified"
        << "";
    // The command reaches the card (one received), but the card refuses it: status 1 and no result
    // table.
    QTest::newRow("refused") << QStringList{"serial=R mac=02:5A:C3:E1:00:41 reply=refuse"}
                             << QStringList{"set", "R", "--dhcp"} << none << 1 << 1 << ""
                             << "refused";
    // The card stays silent after receiving the command, which also ends with status 1.
    QTest::newRow("no answer") << QStringList{"serial=S mac=02:5A:C3:E1:00:42 reply=silent"}
                               << QStringList{"set", "S", "--dhcp"} << none << 1 << 1 << ""
                               << "no answer";
    // This kind of reply still counts as success, with the result verified as for a normal reply.
    QTest::newRow("answers 7") << QStringList{"serial=SEVEN mac=02:5A:C3:E1:00:43 reply=seven"}
                               << QStringList{"set", "SEVEN", "--ip", "192.168.0.107"} << none << 0
                               << 1 << "applied and verified"
                               << "";
    // The card answers that it is done but then reports its old address; the check after writing
    // catches the difference and ends with status 1.
    QTest::newRow("says done, keeps its address")
        << QStringList{"serial=PRETEND mac=02:5A:C3:E1:00:44 ip=192.168.0.44 reply=pretend"}
        << QStringList{"set", "PRETEND", "--ip", "192.168.0.108"} << none << 1 << 1 << ""
        << "the card reports ip 192.168.0.44 (written 192.168.0.108)";
}

void tst_cli_commands::set() {
    QFETCH(QStringList, cards);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(int, sent);
    QFETCH(QString, result);
    QFETCH(QString, problem);
    SimulatedCards sim(cards);
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // input is written to the program's standard input, which supplies the passwords for the "-"
    // file options.
    const CliRun run = CliRunner::run(arguments, input);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    // An empty cell: nothing on standard output (a refused command prints no table).
    if (result.isEmpty())
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    else
        QVERIFY2(run.out.contains(result), qPrintable(run.out));
    if (problem.isEmpty()) {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    } else {
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    }
    QCOMPARE(commandsReceived(sim), sent);
}

void tst_cli_commands::maintenance_data() {
    // The card lists of this test.
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input"); // standard input: the login's password
    QTest::addColumn<int>("exitCode");
    // The single nonzero frame code expected, 6 for reboot and 7 for factory reset in the rows
    // below.
    QTest::addColumn<int>("code"); // the command the card received; -1 none
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("problem");

    const QStringList site = siteCards();
    const QByteArray none;
    QTest::newRow("reboot") << site << QStringList{"reboot", "UPS-A"} << none << 0 << 6
                            << "reboot done"
                            << "";
    QTest::newRow("factory reset with --yes")
        << site << QStringList{"factory-reset", MAC_A, "--yes"} << none << 0 << 7
        << "factory reset done"
        << "";
    QTest::newRow("reboot refused") << QStringList{"serial=R mac=02:5A:C3:E1:00:41 reply=refuse"}
                                    << QStringList{"reboot", "R"} << none << 1 << 6 << ""
                                    << "refused";
    QTest::newRow("reboot unanswered") << QStringList{"serial=S mac=02:5A:C3:E1:00:42 reply=silent"}
                                       << QStringList{"reboot", "S"} << none << 1 << 6 << ""
                                       << "no answer";
    // A protected card without a login is skipped before anything is sent, with status 1.
    QTest::newRow("protected reboot without login")
        << site << QStringList{"reboot", MAC_P} << none << 1 << -1 << ""
        << "skipped: the card is protected";
    QTest::newRow("protected reset with login")
        << site << QStringList{"factory-reset",         MAC_P, "--yes", "--login", "tecnico",
                               "--login-password-file", "-"}
        << QByteArray("s3nha\n") << 0 << 7 << "factory reset done"
        << "";
    // A MAC that no card has gives status 1 and sends nothing.
    QTest::newRow("reboot of no card")
        << site << QStringList{"reboot", "02:5A:C3:E1:00:99"} << none << 1 << -1 << ""
        << "No card with MAC 02:5A:C3:E1:00:99";
}

void tst_cli_commands::maintenance() {
    QFETCH(QStringList, cards);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(int, code);
    QFETCH(QString, output);
    QFETCH(QString, problem);
    SimulatedCards sim(cards);
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run(arguments, input);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    // An empty cell: nothing on standard output.
    if (output.isEmpty())
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    else
        QVERIFY2(run.out.contains(output), qPrintable(run.out));
    if (problem.isEmpty()) {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    } else {
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    }
    // Every nonzero code in the order received must form exactly [code], or be empty for -1, so a
    // repeated or extra command fails.
    QList<int> codes;
    for (const ReceivedFrame &frame : sim.received()) {
        if (frame.code != 0)
            codes << frame.code;
    }
    QCOMPARE(codes, code < 0 ? QList<int>{} : QList<int>{code});
}

void tst_cli_commands::factoryResetAsksOnATerminal_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("sent");

    // Both y and s are accepted; n, or a bare Enter, takes the default No of the [y/N] prompt,
    // ending with status 2 and nothing sent.
    QTest::newRow("yes") << QByteArray("y\n") << 0 << 1;
    QTest::newRow("sim") << QByteArray("s\n") << 0 << 1;
    QTest::newRow("no") << QByteArray("n\n") << 2 << 0;
    QTest::newRow("just enter") << QByteArray("\n") << 2 << 0;
}

void tst_cli_commands::factoryResetAsksOnATerminal() {
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(int, sent);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // runOnTerminal gives the program a terminal, so it asks instead of demanding --yes. The
    // answer is fed as input, and the question itself appears on standard output.
    const CliRun run = CliRunner::runOnTerminal({QStringLiteral("factory-reset"), MAC_A}, answer);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    QVERIFY2(run.out.contains(QStringLiteral(
                 "Reset card 02:5A:C3:E1:00:01 (serial \"UPS-A\") to its factory settings? [y/N]")),
             qPrintable(run.out));
    QCOMPARE(commandsReceived(sim), sent);
}

void tst_cli_commands::firmware_data() {
    QTest::addColumn<bool>("service");        // the card's firmware service listens
    QTest::addColumn<QStringList>("options"); // and behaves so
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("problem");

    // One valid 5000-byte image; the rows below derive their broken variants from it or from
    // withHeader.
    const QByteArray valid = FirmwareTestImage::valid(5000);
    QByteArray badHash = valid;
    // Flips one bit of byte 20, which must make the image fail its hash check rather than its
    // header check.
    badHash[20] = char(badHash[20] ^ 1);
    QTest::newRow("sent") << true << QStringList{} << valid << 0 << "";
    QTest::newRow("wrong magic") << true << QStringList{}
                                 << FirmwareTestImage::withHeader(5271, 0, 0, "x") << 2
                                 << "not a firmware image (header); nothing sent";
    QTest::newRow("wrong hash") << true << QStringList{} << badHash << 2
                                << "not a firmware image (hash); nothing sent";
    // No FirmwareCard is started for this row, so the connection fails and the status is 1, not 2.
    QTest::newRow("no service") << false << QStringList{} << valid << 1
                                << "no connection to port 5270";
    // The options are passed to the FirmwareCard simulator so that it reports an error during the
    // upload.
    QTest::newRow("card error") << true << QStringList{"--firmware-error-at", "2"} << valid << 1
                                << "the card reported an internal error";
}

void tst_cli_commands::firmware() {
    QFETCH(bool, service);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, image);
    QFETCH(int, exitCode);
    QFETCH(QString, problem);
    // The card service exists only in rows where service is true.
    std::unique_ptr<FirmwareCard> card;
    if (service) {
        card = std::make_unique<FirmwareCard>(options);
        QVERIFY2(card->isReady(), qPrintable(card->error()));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    QVERIFY(FirmwareTestImage::write(path, image));
    const CliRun run = CliRunner::run({QStringLiteral("firmware"), FirmwareCard::address(), path});
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    // Piped: no progress bar.
    QVERIFY(!run.out.contains(QLatin1Char('\r')) && !run.out.contains(QLatin1Char('%')));
    if (problem.isEmpty()) {
        // On success the output is exactly one line naming the address, and the card must have
        // received every byte of the image. Only the "sent" row has an empty problem, and it
        // starts the card, so card is not null here.
        QCOMPARE(run.out,
                 QStringLiteral("Card at %1: firmware sent\n").arg(FirmwareCard::address()));
        QVERIFY(run.err.isEmpty());
        QCOMPARE(card->received(), image);
        return;
    }
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    // Images refused with status 2 must be checked before any connection, so the card must not
    // have been contacted at all.
    if (exitCode == 2 && card)
        QCOMPARE(card->connections(), 0);
}

void tst_cli_commands::simulatorWritesAnImageACardTakes_data() {
    // The options that fix the size of the image the simulator writes; an empty list keeps its
    // default size.
    QTest::addColumn<QStringList>("sizeOptions"); // of upssim --write-image

    QTest::newRow("the default size") << QStringList{};
    // Twelve bytes, which the row name calls a header with nothing after it.
    QTest::newRow("a header alone") << QStringList{"--image-size", "12"};
    QTest::newRow("a size that is no whole piece") << QStringList{"--image-size", "3001"};
}

void tst_cli_commands::simulatorWritesAnImageACardTakes() {
    // What the README gives to try an upload on the demo: an image from the simulator, a
    // card on the segment's own cards-side address that serves its firmware.
    QFETCH(QStringList, sizeOptions);
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("card-3.4.0.bin"));
    QProcess write;
    // The simulator's path is taken from the UPSSIM environment variable; if that variable is
    // empty the start fails and the wait below fails the test.
    write.start(QString::fromLocal8Bit(qgetenv("UPSSIM")),
                QStringList{QStringLiteral("--write-image"), image} + sizeOptions);
    QVERIFY(write.waitForFinished(10000));
    // The writer's standard error becomes the failure message.
    QVERIFY2(write.exitCode() == 0, write.readAllStandardError().constData());
    // The card is placed at the segment's cards-side address from SEG_CARDS_IP. It serves firmware
    // uploads and reports 3.4.0 afterwards, the version the command below expects.
    SimulatedCards sim({QStringLiteral("serial=NB-2025-02000 mac=02:5A:C3:92:00:00 ip=") +
                        QString::fromLocal8Bit(qgetenv("SEG_CARDS_IP")) +
                        QStringLiteral(" mask=255.255.255.0 firmware=3.3.0 firmware-serve=on "
                                       "firmware-after=3.4.0")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // The card is chosen by serial, and --expect-version makes the program check the version after
    // the upload.
    const CliRun run = CliRunner::run({QStringLiteral("firmware"), QStringLiteral("NB-2025-02000"),
                                       image, QStringLiteral("--expect-version"),
                                       QStringLiteral("3.4.0"), QStringLiteral("--json")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    // With --json the firmware command prints an object whose "cards" array holds one entry per
    // card; the one card must report "verified".
    const QJsonArray cards =
        QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("cards")).toArray();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.first().toObject().value(QStringLiteral("result")).toString(),
             QStringLiteral("verified"));
}

// Creates the application object and runs every slot; the moc include is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_cli_commands)
#include "tst_cli_commands.moc"
