// idevuva-cli's site checks on a simulated segment whose host end is 10.203.0.1/24: the
// warnings list gives each card, the settings set and apply refuse because they would
// strand a card (nothing sent), the note on a card left outside this computer's network,
// check comparing the cards with a site plan, and a card's hostile text in each output:
// escaped on a terminal, as it is in a CSV for a file or a pipe.

#include "clirunner.h"
#include "firmwaretestimage.h"
#include "simulatedcards.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The MAC addresses of S-A, S-B, S-D and S-P in siteCards(). Expected refusal messages name a card
// by these values, so each must match the mac= field of its card.
const QString MAC_A = QStringLiteral("02:5A:C3:E7:00:01");
const QString MAC_B = QStringLiteral("02:5A:C3:E7:00:02");
const QString MAC_D = QStringLiteral("02:5A:C3:E7:00:04");
const QString MAC_P = QStringLiteral("02:5A:C3:E7:00:05");

// A site outside the host's network (the simulator's 192.168.0.x), a DHCP card, a
// protected one, and one inside 10.203.0.0/24.
QStringList siteCards() {
    return {QStringLiteral("serial=S-A mac=02:5A:C3:E7:00:01 ip=192.168.0.10"),
            QStringLiteral("serial=S-B mac=02:5A:C3:E7:00:02 ip=192.168.0.11"),
            QStringLiteral("serial=S-D mac=02:5A:C3:E7:00:04 ip=192.168.0.12"),
            QStringLiteral("serial=S-P mac=02:5A:C3:E7:00:05 ip=192.168.0.13 protected=1 "
                           "user=tecnico password=s3nha"),
            QStringLiteral("serial=S-IN mac=02:5A:C3:E7:00:06 ip=10.203.0.5 "
                           "gateway=10.203.0.254")};
}

const QString OUTSIDE_NOTE = QStringLiteral(
    "The card will be outside this computer's network (10.203.0.0/24); its page will only "
    "open from that network.");

// A sheet in a directory of its own, named site.csv.
class TempSheet {
public:
    // Writes the sheet once, at construction. The QFile closes when the constructor returns, so
    // the bytes are on disk before any command reads them.
    explicit TempSheet(const QByteArray &bytes) {
        QFile file(path());
        // This is false if the file cannot be opened or the write is short. Empty bytes still
        // count as written, because writing zero bytes returns 0. Callers verify this before use.
        m_written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // Every sheet is called site.csv, so expected messages can start with "site.csv:" whatever the
    // temporary directory is.
    QString path() const { return m_dir.filePath(QStringLiteral("site.csv")); }
    bool isWritten() const { return m_written; }

private:
    // m_dir is declared first, so it exists before the constructor body writes into it. Its
    // destructor removes the directory and the sheet when the TempSheet goes out of scope.
    QTemporaryDir m_dir;
    bool m_written = false;
};

// If the text is not a JSON object (invalid, empty or an array), this yields an empty QJsonObject.
// Lookups on it then read as undefined and the comparisons fail.
QJsonObject jsonObjectOf(const QString &text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The results of check --json by line (0: unexpected cards, by serial after it).
QMap<QString, QJsonObject> resultsBySerial(const QJsonObject &document) {
    // The key is each result's "serial", not its line. A result without a serial goes under the
    // empty key, and a later result with the same serial replaces the earlier one.
    QMap<QString, QJsonObject> results;
    for (const QJsonValue &value : document.value(QStringLiteral("results")).toArray())
        results.insert(value[QStringLiteral("serial")].toString(), value.toObject());
    return results;
}

using Warnings = QMap<QString, QStringList>; // serial -> warning names

} // namespace

// Registers the Warnings map with Qt's meta-type system.
Q_DECLARE_METATYPE(Warnings)

class tst_cli_site : public QObject {
    Q_OBJECT

private slots:
    // Each *_data slot fills a table, and QtTest runs the slot of the same name once per row.
    // initTestCase runs once, before all of them.
    void initTestCase();
    void listWarnings_data();
    void listWarnings();
    void listCsvIsASheetAndAPlan();
    void strandingSettingsRefused_data();
    void strandingSettingsRefused();
    void applyJudgesTheWholePlan_data();
    void applyJudgesTheWholePlan();
    void outsideNote_data();
    void outsideNote();
    void checkDifferences_data();
    void checkDifferences();
    void checkSite();
    void checkCountsAgree_data();
    void checkCountsAgree();
    void checkRefusesBadSheets_data();
    void checkRefusesBadSheets();
    void checkUsage_data();
    void checkUsage();
    void hostileTextsByOutput_data();
    void hostileTextsByOutput();
    void conflictingReplies_data();
    void conflictingReplies();
};

void tst_cli_site::initTestCase() {
    // Stops every test at once when the simulated segment or the CLI binary is missing. Each slot
    // needs both.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    QVERIFY2(QFileInfo(CliRunner::program()).isExecutable(), qPrintable(CliRunner::program()));
    // Expectations such as "belongs to this computer", W-HOST's warnings and OUTSIDE_NOTE all
    // assume the host end is exactly 10.203.0.1.
    QCOMPARE(qEnvironmentVariable("SEG_HOST_IP"), QStringLiteral("10.203.0.1"));
}

void tst_cli_site::listWarnings_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("headings"); // the table's
    // Both lists are compared position by position, so their order matters.
    QTest::addColumn<QStringList>("words");    // the table's words for each warning name below

    // The names in the order of WARNING_NAMES.
    QTest::newRow("JSON") << "--json"
                          << "C.UTF-8" << QStringList{} << QStringList{};
    // JSON and CSV report the warning names themselves, so the JSON row and this row leave
    // headings and words empty.
    QTest::newRow("CSV") << "--csv"
                         << "C.UTF-8" << QStringList{} << QStringList{};
    QTest::newRow("table") << ""
                           << "C.UTF-8"
                           << QStringList{"SERIAL",    "MAC",     "IP",        "MASK",
                                          "GATEWAY",   "DHCP",    "PROTECTED", "FIRMWARE",
                                          "INTERFACE", "WARNINGS"}
                           << QStringList{"conflict", "computer's address", "no address",
                                          "outside network"};
    // The headings split on spaces, since none contains one. The warning words split on '|',
    // because several words hold spaces.
    QTest::newRow("table in Portuguese")
        << ""
        << "pt_BR.UTF-8"
        << QString::fromUtf8(
               "SÉRIE MAC IP MÁSCARA GATEWAY DHCP PROTEGIDA FIRMWARE INTERFACE AVISOS")
               .split(' ')
        << QString::fromUtf8("conflito|endereço do computador|sem endereço|fora da rede")
               .split('|');
}

void tst_cli_site::listWarnings() {
    QFETCH(QString, format);
    QFETCH(QString, lang);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, words);
    // Gives the position of each name in the words column. A name missing here would have index
    // -1, and words.value(-1) returns an empty string.
    const QStringList WARNING_NAMES{"address-conflict", "computer-address", "no-address",
                                    "outside-network"};
    const Warnings expected{
        {"W-TWIN1", {"address-conflict", "outside-network"}},
        {"W-TWIN2", {"address-conflict", "outside-network"}},
        {"W-INSIDE", {}},
        {"W-NONE", {"no-address"}},
        {"W-HOST", {"address-conflict", "computer-address"}},
        {"W-HOST2", {"address-conflict", "computer-address"}},
        {"W-OUT", {"outside-network"}},
    };
    SimulatedCards sim({
        QStringLiteral("serial=W-TWIN1 mac=02:5A:C3:E7:01:01 ip=192.168.0.10"),
        QStringLiteral("serial=W-TWIN2 mac=02:5A:C3:E7:01:02 ip=192.168.0.10"),
        QStringLiteral("serial=W-INSIDE mac=02:5A:C3:E7:01:03 ip=10.203.0.9 gateway=10.203.0.254"),
        QStringLiteral("serial=W-NONE mac=02:5A:C3:E7:01:04 ip=0.0.0.0"),
        QStringLiteral("serial=W-HOST mac=02:5A:C3:E7:01:05 ip=10.203.0.1 gateway=10.203.0.254"),
        QStringLiteral("serial=W-HOST2 mac=02:5A:C3:E7:01:06 ip=10.203.0.1 gateway=10.203.0.254"),
        QStringLiteral("serial=W-OUT mac=02:5A:C3:E7:01:07 ip=172.16.5.5 mask=255.255.0.0 "
                       "gateway=172.16.0.1"),
    });
    // The error text from the simulator explains why it failed to start.
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QStringList arguments{QStringLiteral("list")};
    if (!format.isEmpty())
        arguments << format;
    // The language decides only the table's words. The JSON and CSV rows use C.UTF-8 and names
    // that do not depend on the locale.
    const CliRun run = CliRunner::runInLanguage(lang, arguments);
    // A list that reports warnings is still a success: exit 0 and nothing on standard error.
    QVERIFY2(run.finished && run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));

    Warnings shown;
    // Header and data lines, with empty lines dropped, for the CSV and table branches. The JSON
    // branch parses run.out whole instead.
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (format == QLatin1String("--json")) {
        // Each array element is one card object. Its "warnings" array of names becomes that
        // serial's entry.
        for (const QJsonValue &card : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
            QStringList names;
            for (const QJsonValue &name : card[QStringLiteral("warnings")].toArray())
                names << name.toString();
            shown.insert(card[QStringLiteral("serial")].toString(), names);
        }
    } else if (format == QLatin1String("--csv")) {
        // The CSV header is fixed and does not follow the locale, including its mixed-language
        // column names.
        QCOMPARE(lines.takeFirst(), QString::fromUtf8("IP;Número de série;MAC ADDRESS;warnings"));
        for (const QString &line : qAsConst(lines)) {
            const QStringList fields = line.split(QLatin1Char(';'));
            QCOMPARE(fields.size(), 4);
            // Field 1 is the serial and field 3 the space-separated warning names. SkipEmptyParts
            // turns an empty field into an empty list, matching W-INSIDE's {}.
            shown.insert(fields.at(1), fields.at(3).split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
    } else {
        // The table names the warnings in words in its last column, after the interface.
        QCOMPARE(lines.takeFirst().split(QLatin1Char(' '), Qt::SkipEmptyParts), headings);
        // The interface name ends the column just before WARNINGS. Finding two spaces followed by
        // it locates where the warnings begin.
        const QString host = SimulatedCards::hostInterface();
        for (const QString &line : qAsConst(lines)) {
            const QString serial = line.section(QLatin1Char(' '), 0, 0);
            // at > 0 also fails a line that starts with the interface name, which a data row never
            // should.
            const int at = line.indexOf(QStringLiteral("  ") + host);
            QVERIFY2(at > 0, qPrintable(line));
            // In a line ending "seg0  outside network", the text from two characters past the
            // start of "  seg0" is the warnings, trimmed of padding.
            const QString said = line.mid(at + 2 + host.size()).trimmed();
            // Splitting an empty string would give one empty element, not an empty list. That is
            // why the empty case is handled apart.
            shown.insert(serial, said.isEmpty() ? QStringList{} : said.split(QStringLiteral(", ")));
        }
        Warnings inWords;
        // Translates each expected warning name into the table's word for this language, keeping
        // the order of expected.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QStringList named;
            for (const QString &name : it.value())
                named << words.value(WARNING_NAMES.indexOf(name));
            inWords.insert(it.key(), named);
        }
        QCOMPARE(shown, inWords);
        // The table rows stop here. Only JSON and CSV reach the comparison with the names below.
        return;
    }
    QCOMPARE(shown, expected);
}

void tst_cli_site::listCsvIsASheetAndAPlan() {
    // list --csv, saved as it is: apply reads past its warnings column (and takes off the
    // formula guard), and check finds every card as planned.
    // (A protected card would be skipped without its login.)
    QStringList cards = siteCards().filter(QRegularExpression(QStringLiteral("^(?!.*protected)")));
    // cards now holds S-A, S-B, S-D and S-IN (the lookahead drops S-P's line) plus a card whose
    // serial starts with '=': five in all.
    cards << QStringLiteral("serial=\"=1+2\" mac=02:5A:C3:E7:00:07 ip=192.168.0.14");
    SimulatedCards sim(cards);
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // No language is given here, so the CSV header and warning names are the fixed ones checked in
    // listWarnings.
    const CliRun list = CliRunner::run({QStringLiteral("list"), QStringLiteral("--csv")});
    QVERIFY2(list.finished && list.exitCode == 0, qPrintable(list.failText()));
    // The output must show the serial with a leading apostrophe, which keeps a spreadsheet from
    // reading it as a formula. Its warning is outside-network.
    QVERIFY2(list.out.contains(QStringLiteral(";'=1+2;02:5A:C3:E7:00:07;outside-network\n")),
             qPrintable(list.out));
    // The CSV is saved byte for byte, to show that list's output is itself a valid sheet.
    const TempSheet file(list.out.toUtf8());
    QVERIFY(file.isWritten());

    const CliRun dryRun =
        CliRunner::run({QStringLiteral("apply"), file.path(), QStringLiteral("--dry-run")});
    QVERIFY2(dryRun.finished && dryRun.exitCode == 0 && dryRun.err.isEmpty(),
             qPrintable(dryRun.failText()));
    // One header line plus one line per card: 6 for the five cards.
    QCOMPARE(dryRun.out.count(QLatin1Char('\n')), 1 + cards.size());
    // In the dry run the serial appears as =1+2 without the apostrophe, so apply strips the guard.
    // The leading digit is the sheet line, 2 to 6 here; 2 to 8 is accepted.
    QVERIFY2(dryRun.out.contains(QRegularExpression(QStringLiteral("\n[2-8] +=1\\+2 "))),
             qPrintable(dryRun.out));

    // check reads the same file as a plan, with its warnings column and IPs of the cards' present
    // values.
    const CliRun check = CliRunner::run({QStringLiteral("check"), file.path(), "--json"});
    QVERIFY2(check.finished && check.exitCode == 0 && check.err.isEmpty(),
             qPrintable(check.failText()));
    const QJsonObject document = jsonObjectOf(check.out);
    // All five cards match the plan they produced, and none is left over as unexpected.
    QCOMPARE(document.value(QStringLiteral("as-planned")).toInt(), cards.size());
    QCOMPARE(document.value(QStringLiteral("unexpected")).toInt(), 0);
    // Neither the dry run nor check may send settings to any card.
    QCOMPARE(sim.settingsCommandsReceived(), 0);
}

void tst_cli_site::strandingSettingsRefused_data() {
    QTest::addColumn<QStringList>("setArguments"); // after "set S-A"
    QTest::addColumn<QString>("setProblem");       // in the words of set's options
    QTest::addColumn<QByteArray>("sheet");         // the same for apply, on line 2
    QTest::addColumn<QString>("applyProblem");     // after "card MAC: ", by the sheet's columns

    QTest::newRow("mask not contiguous")
        << QStringList{"--ip", "192.168.0.40", "--mask", "255.0.255.0"}
        << "--mask 255.0.255.0 is not a usable network mask (contiguous, /1 to /30)"
        << QByteArray("serial;ip;mask\nS-A;192.168.0.40;255.0.255.0\n")
        << "mask \"255.0.255.0\": invalid network mask";
    QTest::newRow("mask /31") << QStringList{"--mask", "255.255.255.254"}
                              << "--mask 255.255.255.254 is not a usable network mask "
                                 "(contiguous, /1 to /30)"
                              << QByteArray("serial;mask\nS-A;255.255.255.254\n")
                              << "mask \"255.255.255.254\": invalid network mask";
    const QString notAHost = QStringLiteral(
        "--ip %1 cannot be a card's address with the mask 255.255.255.0 (it is the network's or "
        "the broadcast address, loopback or multicast)");
    QTest::newRow("broadcast address of the mask")
        << QStringList{"--ip", "192.168.0.255"} << notAHost.arg("192.168.0.255")
        << QByteArray("serial;ip\nS-A;192.168.0.255\n")
        << "ip \"192.168.0.255\": invalid IP address for this network mask";
    QTest::newRow("network address of the mask")
        << QStringList{"--ip", "192.168.0.0"} << notAHost.arg("192.168.0.0")
        << QByteArray("serial;ip\nS-A;192.168.0.0\n")
        << "ip \"192.168.0.0\": invalid IP address for this network mask";
    QTest::newRow("0.0.0.0") << QStringList{"--ip", "0.0.0.0"} << notAHost.arg("0.0.0.0")
                             << QByteArray("serial;ip\nS-A;0.0.0.0\n")
                             << "ip \"0.0.0.0\": invalid IP address for this network mask";
    // set names the gateway the card has now (the user typed none) and the option to give.
    QTest::newRow("address alone in another network: the card's gateway is left outside")
        << QStringList{"--ip", "10.203.0.40"}
        << "The card's present gateway 192.168.0.1 is outside the network of "
           "10.203.0.40/255.255.255.0; give --gateway"
        << QByteArray("serial;ip\nS-A;10.203.0.40\n")
        << "gateway \"192.168.0.1\": the gateway must be in the same network as the IP address";
    QTest::newRow("gateway outside a smaller mask")
        << QStringList{"--mask", "255.255.255.252", "--gateway", "192.168.0.1"}
        << "--gateway 192.168.0.1 is outside the network of 192.168.0.10/255.255.255.252"
        << QByteArray("serial;mask;gateway\nS-A;255.255.255.252;192.168.0.1\n")
        << "gateway \"192.168.0.1\": the gateway must be in the same network as the IP address";
    // The address refused is said once.
    QTest::newRow("address of another card")
        << QStringList{"--ip", "192.168.0.11"}
        << "--ip 192.168.0.11 is already used by another card (S-B, MAC 02:5A:C3:E7:00:02)"
        << QByteArray("serial;ip\nS-A;192.168.0.11\n")
        << "ip: the IP address 192.168.0.11 is already used by another card "
           "(S-B, MAC 02:5A:C3:E7:00:02)";
    // The gateway is given so that no gateway refusal comes first. Only the conflict with S-IN is
    // left to report.
    QTest::newRow("address of a card inside, gateway given")
        << QStringList{"--ip", "10.203.0.5", "--gateway", "10.203.0.254"}
        << "--ip 10.203.0.5 is already used by another card (S-IN, MAC 02:5A:C3:E7:00:06)"
        << QByteArray("serial;ip;gateway\nS-A;10.203.0.5;10.203.0.254\n")
        << "ip: the IP address 10.203.0.5 is already used by another card (S-IN, "
           "MAC 02:5A:C3:E7:00:06)";
    QTest::newRow("this computer's address")
        << QStringList{"--ip", "10.203.0.1", "--gateway", "10.203.0.254"}
        << "--ip 10.203.0.1 belongs to this computer"
        << QByteArray("serial;ip;gateway\nS-A;10.203.0.1;10.203.0.254\n")
        << "ip: the IP address 10.203.0.1 belongs to this computer";
}

void tst_cli_site::strandingSettingsRefused() {
    // Refused after the search, before anything is sent: exit 2, one problem line.
    QFETCH(QStringList, setArguments);
    QFETCH(QString, setProblem);
    QFETCH(QByteArray, sheet);
    QFETCH(QString, applyProblem);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));

    // set reports a problem in the words of its options. apply reports the same problem by the
    // sheet's column names.
    const CliRun set = CliRunner::run(QStringList{"set", "S-A"} + setArguments);
    QVERIFY2(set.finished && set.exitCode == 2, qPrintable(set.failText()));
    // Exactly one problem line, prefixed with the program name.
    QCOMPARE(set.errLines(), QStringList{QStringLiteral("idevuva-cli: ") + setProblem});
    QVERIFY(set.out.isEmpty());

    const TempSheet file(sheet);
    QVERIFY(file.isWritten());
    const CliRun apply = CliRunner::run({QStringLiteral("apply"), file.path()});
    QVERIFY2(apply.finished && apply.exitCode == 2, qPrintable(apply.failText()));
    QCOMPARE(apply.errLines(),
             QStringList{
                 QStringLiteral("idevuva-cli: site.csv:2: card %1: %2").arg(MAC_A, applyProblem)});
    QVERIFY(apply.out.isEmpty());
    // Both commands are refused before sending: the simulator counts no settings command.
    QCOMPARE(sim.settingsCommandsReceived(), 0);
}

void tst_cli_site::applyJudgesTheWholePlan_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("problems"); // empty: applied, one command per row
    QTest::addColumn<int>("sent");

    // Judged one row at a time, S-A's new .11 would clash with S-B. Judged as a whole plan, S-B
    // gives .11 up, so both rows apply.
    QTest::newRow("two cards swap their addresses")
        << QByteArray("serial;ip\nS-A;192.168.0.11\nS-B;192.168.0.10\n") << QStringList{} << 2;
    QTest::newRow("an address its card leaves")
        << QByteArray("serial;ip\nS-A;192.168.0.11\nS-B;192.168.0.20\n") << QStringList{} << 2;
    QTest::newRow("an address left by a card later in the sheet")
        << QByteArray("mac;ip\n02:5A:C3:E7:00:02;192.168.0.10\n02:5A:C3:E7:00:01;192.168.0.21\n")
        << QStringList{} << 2;
    QTest::newRow("the address of a card going to DHCP, which may keep it")
        << QByteArray("serial;ip;dhcp\nS-A;192.168.0.12;\nS-D;;sim\n")
        << QStringList{QStringLiteral("site.csv:2: card %1: ip: the IP address "
                                      "192.168.0.12 is already used by another card (S-D, MAC %2)")
                           .arg(MAC_A, MAC_D)}
        << 0;
    // The sheet holds no login for protected S-P, so S-P is skipped and keeps .13. S-A cannot
    // claim it.
    QTest::newRow("the address of a card skipped for its login")
        << QByteArray("serial;ip\nS-A;192.168.0.13\nS-P;192.168.0.30\n")
        << QStringList{QStringLiteral("site.csv:2: card %1: ip: the IP address "
                                      "192.168.0.13 is already used by another card (S-P, MAC %2)")
                           .arg(MAC_A, MAC_P)}
        << 0;
    QTest::newRow("two rows, one address: the later row is named")
        << QByteArray("serial;ip\nS-A;192.168.0.30\nS-B;192.168.0.30\n")
        << QStringList{"site.csv:3: address 192.168.0.30 is already given to a card on line 2"}
        << 0;
    // Every refused row is reported, in line order, not only the first.
    QTest::newRow("every row refused, by line")
        << QByteArray("serial;ip;gateway\nS-A;192.168.0.12;\nS-B;10.203.0.1;10.203.0.254\n")
        << QStringList{QStringLiteral("site.csv:2: card %1: ip: the IP address "
                                      "192.168.0.12 is already used by another card (S-D, MAC %2)")
                           .arg(MAC_A, MAC_D),
                       QStringLiteral("site.csv:3: card %1: ip: the IP address "
                                      "10.203.0.1 belongs to this computer")
                           .arg(MAC_B)}
        << 0;
}

void tst_cli_site::applyJudgesTheWholePlan() {
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, problems);
    QFETCH(int, sent);
    // Every row starts from the same five site cards.
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const TempSheet file(sheet);
    QVERIFY(file.isWritten());
    const CliRun run = CliRunner::run({QStringLiteral("apply"), file.path()});
    QVERIFY(run.finished);
    // An empty problem list means success. Each applied card reports "applied and verified" once.
    if (problems.isEmpty()) {
        QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));
        // sent is both the count of confirmations here and the count of settings commands checked
        // below.
        QCOMPARE(run.out.count(QStringLiteral("applied and verified")), sent);
    } else {
        QVERIFY2(run.exitCode == 2 && run.out.isEmpty(), qPrintable(run.failText()));
        QStringList expected;
        for (const QString &problem : problems)
            expected << QStringLiteral("idevuva-cli: ") + problem;
        QCOMPARE(run.errLines(), expected);
    }
    // On refusal sent is 0: a plan with any fault sends nothing at all.
    QCOMPARE(sim.settingsCommandsReceived(), sent);
}

void tst_cli_site::outsideNote_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("sheet"); // for apply; empty: the arguments are set's
    QTest::addColumn<bool>("outside");

    QTest::newRow("set: a card given another 192.168.0.x address")
        << QStringList{"set", "S-A", "--ip", "192.168.0.40"} << QByteArray() << true;
    QTest::newRow("set: a card moved into the host's network")
        << QStringList{"set", "S-A", "--ip", "10.203.0.40", "--gateway", "10.203.0.254"}
        << QByteArray() << false;
    QTest::newRow("set: a card inside kept inside")
        << QStringList{"set", "S-IN", "--ip", "10.203.0.41"} << QByteArray() << false;
    // A card set to DHCP has no fixed address to judge, so no note is given.
    QTest::newRow("set: DHCP, no address to judge")
        << QStringList{"set", "S-A", "--dhcp"} << QByteArray() << false;
    // Only S-A's row ends outside. The loops below tell the two rows apart by serial.
    QTest::newRow("apply: one card outside, one inside")
        << QStringList{"apply"}
        << QByteArray("serial;ip;gateway\nS-A;192.168.0.40;\nS-IN;10.203.0.42;\n") << true;
}

void tst_cli_site::outsideNote() {
    // On success the result line adds the note when the card ends outside this
    // computer's network on its interface; --json gives it as "note".
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, sheet);
    QFETCH(bool, outside);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const TempSheet file(sheet);
    if (!sheet.isEmpty())
        arguments << file.path();
    const CliRun run = CliRunner::run(arguments);
    QVERIFY2(run.finished && run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));
    // One result per card asked for: set's one card, or each row of the sheet.
    const int expectedRows = sheet.isEmpty() ? 1 : int(sheet.count('\n')) - 1;
    // The first output line is a header and is dropped. For the apply row the sheet has three
    // newlines, so two result rows are expected.
    const QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    QCOMPARE(rows.size(), expectedRows);
    for (const QString &row : rows) {
        QVERIFY2(row.contains(QStringLiteral("applied and verified")), qPrintable(row));
        // With set, the row's flag comes from the data. With apply, the row containing S-A is the
        // outside one.
        const bool rowOutside = sheet.isEmpty() ? outside : row.contains(QStringLiteral("S-A"));
        // An outside row must end with the note after two spaces. Any other row must end right
        // after "applied and verified".
        QVERIFY2(row.endsWith(QStringLiteral("applied and verified  ") + OUTSIDE_NOTE) ==
                         rowOutside &&
                     (rowOutside || row.endsWith(QStringLiteral("applied and verified"))),
                 qPrintable(row));
    }

    // The same command is run again with --json appended. The cards already hold these settings by
    // now.
    const CliRun json = CliRunner::run(arguments << QStringLiteral("--json"));
    QVERIFY2(json.finished && json.exitCode == 0, qPrintable(json.failText()));
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8());
    // set --json prints one result object. apply --json prints an object whose "rows" array holds
    // one result per sheet row.
    const QJsonArray results = sheet.isEmpty()
                                   ? QJsonArray{document.object()}
                                   : document.object().value(QStringLiteral("rows")).toArray();
    QCOMPARE(results.size(), expectedRows);
    for (const QJsonValue &result : results) {
        const bool rowOutside =
            sheet.isEmpty() ? outside : result[QStringLiteral("serial")].toString() == "S-A";
        // For inside rows, isNull() requires "note" to be present as JSON null. A missing key
        // reads as undefined, not null, and would fail.
        if (rowOutside)
            QCOMPARE(result[QStringLiteral("note")].toString(), OUTSIDE_NOTE);
        else
            QVERIFY(result[QStringLiteral("note")].isNull());
    }
}

void tst_cli_site::checkDifferences_data() {
    QTest::addColumn<QByteArray>("row"); // serial;ip;mask;gateway;dhcp;user;password
    QTest::addColumn<QJsonObject>("differences");
    QTest::addColumn<QString>("detail"); // the table's DETAIL

    // With every column filled to the card's present values, differences is empty and the result
    // is as planned.
    QTest::newRow("as planned, every address given")
        << QByteArray("S-A;192.168.0.10;255.255.255.0;192.168.0.1;não;;") << QJsonObject() << "";
    QTest::newRow("as planned, protected with its password")
        << QByteArray("S-P;;;;;tecnico;s3nha") << QJsonObject() << "";
    QTest::newRow("dhcp") << QByteArray("S-A;;;;sim;;")
                          << QJsonObject{{"dhcp", QJsonArray{true, false}}}
                          << "DHCP planned yes, found no";
    QTest::newRow("ip") << QByteArray("S-A;192.168.0.50;;;;;")
                        << QJsonObject{{"ip", QJsonArray{"192.168.0.50", "192.168.0.10"}}}
                        << "IP planned 192.168.0.50, found 192.168.0.10";
    QTest::newRow("mask") << QByteArray("S-A;;255.255.0.0;;;;")
                          << QJsonObject{{"mask", QJsonArray{"255.255.0.0", "255.255.255.0"}}}
                          << "mask planned 255.255.0.0, found 255.255.255.0";
    QTest::newRow("gateway") << QByteArray("S-A;;;192.168.0.254;;;")
                             << QJsonObject{{"gateway", QJsonArray{"192.168.0.254", "192.168.0.1"}}}
                             << "gateway planned 192.168.0.254, found 192.168.0.1";
    // Giving a login to an open card reports three differences: protection, the user with the
    // card's empty one quoted, and only "differs" for the password.
    QTest::newRow("protection of an open card")
        << QByteArray("S-A;;;;;admin;Segredo9")
        << QJsonObject{{"protected", QJsonArray{true, false}},
                       {"user", QJsonArray{"admin", ""}},
                       {"password", "differs"}}
        << "protected planned yes, found no; user planned admin, found \"\"; password differs";
    QTest::newRow("user") << QByteArray("S-P;;;;;admin;s3nha")
                          << QJsonObject{{"user", QJsonArray{"admin", "tecnico"}}}
                          << "user planned admin, found tecnico";
    // Only the fact that the password differs is reported. Neither the planned password nor the
    // card's appears.
    QTest::newRow("password, never shown")
        << QByteArray("S-P;;;;;tecnico;Segredo9") << QJsonObject{{"password", "differs"}}
        << "password differs";
}

void tst_cli_site::checkDifferences() {
    QFETCH(QByteArray, row);
    QFETCH(QJsonObject, differences);
    QFETCH(QString, detail);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // The header names all seven columns, so each row must give exactly seven fields.
    const TempSheet file(QByteArray("serial;ip;mask;gateway;dhcp;user;password\n") + row + '\n');
    QVERIFY(file.isWritten());
    // An empty differences object stands for the as-planned case all through this slot.
    const bool asPlanned = differences.isEmpty();

    const CliRun json = CliRunner::run({QStringLiteral("check"), file.path(), "--json"});
    // Exit 0 when as planned, and 1 when a card differs.
    QVERIFY2(json.finished && json.exitCode == (asPlanned ? 0 : 1) && json.err.isEmpty(),
             qPrintable(json.failText()));
    const QJsonObject result =
        jsonObjectOf(json.out).value(QStringLiteral("results")).toArray().first().toObject();
    QCOMPARE(result.value(QStringLiteral("line")).toInt(), 2);
    QCOMPARE(result.value(QStringLiteral("result")).toString(),
             asPlanned ? QStringLiteral("as-planned") : QStringLiteral("differs"));
    QCOMPARE(result.value(QStringLiteral("differences")).toObject(), differences);

    const CliRun table = CliRunner::run({QStringLiteral("check"), file.path()});
    QVERIFY2(table.finished && table.exitCode == json.exitCode, qPrintable(table.failText()));
    // Index 1 is the first line after the table header.
    const QString line = table.out.split(QLatin1Char('\n')).value(1);
    QVERIFY2(line.startsWith(QStringLiteral("2  ")), qPrintable(table.out));
    // The RESULT cell "differs" is padded to its column width before the DETAIL text.
    QVERIFY2(line.endsWith(asPlanned ? QStringLiteral("as planned")
                                     : QStringLiteral("differs     ") + detail),
             qPrintable(table.out));
    // The planned password and S-P's real one (s3nha) must stay out of both outputs, even when
    // they match.
    for (const CliRun &run : {json, table})
        QVERIFY2(!run.out.contains(QStringLiteral("Segredo9")) &&
                     !run.out.contains(QStringLiteral("s3nha")),
                 qPrintable(run.out));
    // check only reads. No settings command reaches any card.
    QCOMPARE(sim.settingsCommandsReceived(), 0);
}

void tst_cli_site::checkCountsAgree_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QString>("detail");  // S-B's, at the end of its line; empty: none
    QTest::addColumn<QString>("summary"); // the last line, whole

    // One of each, then two: each count agrees with its number, the settings by their
    // names in the user's language.
    const QByteArray one("serial;ip\nS-A;192.168.0.10\nS-X;\n");
    // In "one", S-A is as planned, S-X is missing, and the four other site cards are unexpected.
    // In "two", S-B differs by mask, S-X and S-Y are missing, and D, P and IN are unexpected.
    const QByteArray two("serial;ip;mask\nS-A;192.168.0.10;\nS-B;;255.255.0.0\nS-X;;\nS-Y;;\n");
    // The summary counts agree in number: "1 missing" but "2 missing" in English, "ausente" and
    // "ausentes" in Portuguese, "differ" and "differs".
    QTest::newRow("one missing") << "C.UTF-8" << one << ""
                                 << "1 as planned, 0 differ, 1 missing, 4 unexpected";
    QTest::newRow("one missing, Portuguese")
        << "pt_BR.UTF-8" << one << ""
        << QString::fromUtf8("1 conforme, 0 diferem, 1 ausente, 4 fora do planejamento");
    QTest::newRow("two missing") << "C.UTF-8" << two
                                 << "mask planned 255.255.0.0, found 255.255.255.0"
                                 << "1 as planned, 1 differs, 2 missing, 3 unexpected";
    QTest::newRow("two missing, Portuguese")
        << "pt_BR.UTF-8" << two
        << QString::fromUtf8("máscara: planejado 255.255.0.0, encontrado 255.255.255.0")
        << QString::fromUtf8("1 conforme, 1 difere, 2 ausentes, 3 fora do planejamento");
}

void tst_cli_site::checkCountsAgree() {
    QFETCH(QString, lang);
    QFETCH(QByteArray, plan);
    QFETCH(QString, detail);
    QFETCH(QString, summary);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const TempSheet file(plan);
    QVERIFY(file.isWritten());
    const CliRun run = CliRunner::runInLanguage(lang, {QStringLiteral("check"), file.path()});
    QVERIFY2(run.finished && run.exitCode == 1 && run.err.isEmpty(), qPrintable(run.failText()));
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The summary is the last line of the output, compared whole.
    QCOMPARE(lines.last(), summary);
    if (!detail.isEmpty()) {
        // The serial column is padded by two spaces on each side, so "  S-B  " matches S-B's row
        // alone.
        const QStringList cardB = lines.filter(QStringLiteral("  S-B  "));
        QCOMPARE(cardB.size(), 1);
        QVERIFY2(cardB.first().endsWith(QStringLiteral("  ") + detail), qPrintable(run.out));
    }
}

void tst_cli_site::checkSite() {
    // Every outcome at once: the document's keys and counts, the table, the exit status;
    // then the same plan with the cards all as planned (a card not planned changes nothing).
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Rows are keyed by MAC (S-A) or by serial. S-B differs by IP, S-GONE answers to no search,
    // and D, P and IN only need to be present.
    const TempSheet plan("mac;serial;ip;dhcp\n"
                         "02:5A:C3:E7:00:01;;192.168.0.10;não\n"
                         ";S-B;192.168.0.60;\n"
                         ";S-GONE;192.168.0.61;\n"
                         ";S-D;;\n"
                         ";S-P;;\n"
                         ";S-IN;;\n");
    QVERIFY(plan.isWritten());

    const CliRun json = CliRunner::run({QStringLiteral("check"), plan.path(), "--json"});
    QVERIFY2(json.finished && json.exitCode == 1 && json.err.isEmpty(),
             qPrintable(json.failText()));
    const QJsonObject document = jsonObjectOf(json.out);
    // QJsonObject keeps its keys sorted, so they are compared in alphabetical order.
    QCOMPARE(document.keys(), (QStringList{"as-planned", "differs", "errors", "file", "missing",
                                           "results", "unexpected"}));
    QCOMPARE(document.value(QStringLiteral("file")).toString(), QStringLiteral("site.csv"));
    QCOMPARE(document.value(QStringLiteral("errors")).toArray(), QJsonArray());
    // The counts: S-A, S-D, S-P and S-IN as planned, S-B differs, S-GONE missing, and every site
    // card planned, so none unexpected.
    QCOMPARE(document.value(QStringLiteral("as-planned")).toInt(), 4);
    QCOMPARE(document.value(QStringLiteral("differs")).toInt(), 1);
    QCOMPARE(document.value(QStringLiteral("missing")).toInt(), 1);
    QCOMPARE(document.value(QStringLiteral("unexpected")).toInt(), 0);
    const QMap<QString, QJsonObject> results = resultsBySerial(document);
    // Every result, whatever its outcome, carries the same six keys.
    for (const QJsonObject &result : results)
        QCOMPARE(result.keys(),
                 (QStringList{"card", "differences", "line", "mac", "result", "serial"}));
    QCOMPARE(results.value("S-A").value("result").toString(), QStringLiteral("as-planned"));
    QCOMPARE(results.value("S-B").value("result").toString(), QStringLiteral("differs"));
    // A missing card still has its sheet line and planned serial. Its card is null, its mac empty
    // and its differences empty.
    QCOMPARE(results.value("S-GONE"), (QJsonObject{{"result", "missing"},
                                                   {"line", 4},
                                                   {"serial", "S-GONE"},
                                                   {"mac", ""},
                                                   {"card", QJsonValue::Null},
                                                   {"differences", QJsonObject()}}));
    // The card as list gives it, with its warnings.
    const QJsonObject cardIn = results.value("S-IN").value("card").toObject();
    // The result embeds the card as list reports it. S-IN, inside the host network, has no
    // warnings.
    QCOMPARE(cardIn.value("ip").toString(), QStringLiteral("10.203.0.5"));
    QCOMPARE(cardIn.value("warnings").toArray(), QJsonArray());
    // S-A is as planned yet still carries its outside-network warning.
    QCOMPARE(results.value("S-A").value("card").toObject().value("warnings").toArray(),
             (QJsonArray{"outside-network"}));

    const CliRun table = CliRunner::run({QStringLiteral("check"), plan.path()});
    QVERIFY2(table.finished && table.exitCode == 1, qPrintable(table.failText()));
    const QStringList lines = table.out.split(QLatin1Char('\n'));
    // The INTERFACE column is as wide as the interface name plus two. "INTERFACE" has 9
    // characters, so it is padded by size minus 7 spaces: a 10-character name gives 3.
    QCOMPARE(lines.value(0), QStringLiteral("LINE  SERIAL  MAC                INTERFACE%1RESULT"
                                            "      DETAIL")
                                 .arg(QString(SimulatedCards::hostInterface().size() - 7, ' ')));
    QVERIFY2(lines.value(3).startsWith(QStringLiteral("4     S-GONE ")) &&
                 lines.value(3).endsWith(QStringLiteral("missing     no card answered the search")),
             qPrintable(table.out));
    // The header plus six rows fill indexes 0 to 6, so the summary is at index 7.
    QCOMPARE(lines.value(7), QStringLiteral("4 as planned, 1 differs, 1 missing, 0 unexpected"));

    // Without the missing row and the differing one: every planned card as planned, and
    // the one not planned reported as unexpected.
    const TempSheet good("serial;ip\nS-A;192.168.0.10\nS-D;\nS-P;\nS-IN;\n");
    // With S-B left out of the plan, the exit is 0: an unexpected card alone does not fail check.
    const CliRun all = CliRunner::run({QStringLiteral("check"), good.path(), "--json"});
    QVERIFY2(all.finished && all.exitCode == 0, qPrintable(all.failText()));
    const QJsonObject allDocument = jsonObjectOf(all.out);
    QCOMPARE(allDocument.value(QStringLiteral("as-planned")).toInt(), 4);
    const QJsonObject unexpected = resultsBySerial(allDocument).value("S-B");
    QCOMPARE(unexpected.value("result").toString(), QStringLiteral("unexpected"));
    // An unexpected card has no plan line. "line" must be present as JSON null, not absent.
    QVERIFY(unexpected.value("line").isNull());
    QCOMPARE(unexpected.value("mac").toString(), MAC_B);
    QCOMPARE(unexpected.value("card").toObject().value("serial").toString(), QStringLiteral("S-B"));

    // A plan whose only fault is one card that did not answer: that alone fails it.
    const TempSheet oneMissing("serial;ip\nS-A;192.168.0.10\nS-D;\nS-GONE;\n");
    // Two cards as planned and one missing still give exit 1.
    const CliRun missing = CliRunner::run({QStringLiteral("check"), oneMissing.path(), "--json"});
    QVERIFY2(missing.finished && missing.exitCode == 1 && missing.err.isEmpty(),
             qPrintable(missing.failText()));
    const QJsonObject missingDocument = jsonObjectOf(missing.out);
    QCOMPARE(missingDocument.value(QStringLiteral("as-planned")).toInt(), 2);
    QCOMPARE(missingDocument.value(QStringLiteral("differs")).toInt(), 0);
    QCOMPARE(missingDocument.value(QStringLiteral("missing")).toInt(), 1);
    const CliRun missingTable = CliRunner::run({QStringLiteral("check"), oneMissing.path()});
    QVERIFY2(missingTable.finished && missingTable.exitCode == 1,
             qPrintable(missingTable.failText()));
    // The summary uses "differ" with a zero count, the plural form.
    QVERIFY2(missingTable.out.contains(QStringLiteral("2 as planned, 0 differ, 1 missing")),
             qPrintable(missingTable.out));
    QCOMPARE(sim.settingsCommandsReceived(), 0);
}

void tst_cli_site::checkRefusesBadSheets_data() {
    // An empty sheet column means the row points check at a directory instead of a file.
    QTest::addColumn<QByteArray>("sheet"); // empty: the path is a directory
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<bool>("json"); // the faults in the document too

    QTest::newRow("unknown column") << QByteArray("serial;ip;vlan\nS-A;192.168.0.10;7\n")
                                    << QStringList{"site.csv:1: unknown column \"vlan\""} << true;
    // Row 2 is valid. Rows 3 and 4 each have a cell fault, and both are reported with their lines.
    QTest::newRow("faults of cells, by line")
        << QByteArray("mac;ip;dhcp\n02:5A:C3:E7:00:01;;\n02:5A:C3:E7:00:02;;talvez\nnot-a-mac;;\n")
        << QStringList{"site.csv:3: dhcp \"talvez\" is not one of sim, não, yes, no, 1, 0",
                       "site.csv:4: \"not-a-mac\" is not a MAC address"}
        << true;
    QTest::newRow("a row the rules refuse for its card")
        << QByteArray("serial;ip\nS-A;192.168.0.10\nS-B;10.203.0.9\n")
        << QStringList{QStringLiteral("site.csv:3: card %1: gateway \"192.168.0.1\": the gateway "
                                      "must be in the same network as the IP address")
                           .arg(MAC_B)}
        << true;
    QTest::newRow("one card on two rows")
        << QByteArray("serial;mac\nS-A;\n;02:5A:C3:E7:00:01\n")
        << QStringList{"site.csv:3: card 02:5A:C3:E7:00:01 is already planned on line 2"} << false;
    // A header alone has no line to point at, so the message carries no line number.
    QTest::newRow("no card rows") << QByteArray("serial;ip\n")
                                  << QStringList{"site.csv: the plan has no card rows"} << false;
    // The directory's path comes first in the message, so only its end is checked.
    QTest::newRow("a directory") << QByteArray() << QStringList{"not a regular file (a directory)"}
                                 << false;
}

void tst_cli_site::checkRefusesBadSheets() {
    // Exit 2 and every fault with its line; the JSON document lists them and no result.
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, problems);
    QFETCH(bool, json);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Created even for the directory case, where it writes an empty site.csv that goes unused.
    const TempSheet file(sheet);
    QTemporaryDir directory;
    // The directory is a fresh temporary directory, not the TempSheet's own.
    const QString path = sheet.isEmpty() ? directory.path() : file.path();
    QStringList arguments{QStringLiteral("check"), path};
    if (json)
        arguments << QStringLiteral("--json");
    const CliRun run = CliRunner::run(arguments);
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    // One stderr line per fault: all of them are reported, not only the first.
    QCOMPARE(run.errLines().size(), problems.size());
    // Each line must start with the program prefix and the problem. For the directory, the line
    // need only end with it.
    for (int i = 0; i < problems.size(); ++i)
        QVERIFY2(
            run.errLines().at(i).startsWith(QStringLiteral("idevuva-cli: ") + problems.at(i)) ||
                (sheet.isEmpty() && run.errLines().at(i).endsWith(problems.at(i))),
            qPrintable(run.err));
    if (!json) {
        QVERIFY(run.out.isEmpty());
        return;
    }
    // With --json the document still reaches standard output, with empty results and the faults
    // under "errors".
    const QJsonObject document = jsonObjectOf(run.out);
    QCOMPARE(document.value(QStringLiteral("results")).toArray(), QJsonArray());
    const QJsonArray errors = document.value(QStringLiteral("errors")).toArray();
    QCOMPARE(errors.size(), problems.size());
    for (int i = 0; i < problems.size(); ++i) {
        const QJsonObject error = errors.at(i).toObject();
        // Each error object's line and message, rebuilt as "site.csv:LINE: MESSAGE", must equal
        // the stderr line minus the 13-character prefix.
        QCOMPARE(QStringLiteral("site.csv:%1: %2")
                     .arg(error.value("line").toInt())
                     .arg(error.value("message").toString()),
                 run.errLines().at(i).mid(int(qstrlen("idevuva-cli: "))));
    }
}

void tst_cli_site::checkUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // the start of standard output (0) or error (2)

    // --help prints the usage on standard output and exits 0. Misuse prints it on standard error
    // and exits 2.
    QTest::newRow("help") << QStringList{"check", "--help"} << 0
                          << "Usage: idevuva-cli check PLAN [--json] [--interface IF]";
    QTest::newRow("no plan") << QStringList{"check"} << 2
                             << "idevuva-cli: Usage: idevuva-cli check PLAN";
    QTest::newRow("two plans") << QStringList{"check", "a.csv", "b.csv"} << 2
                               << "idevuva-cli: Usage: idevuva-cli check PLAN";
    QTest::newRow("unknown option") << QStringList{"check", "a.csv", "--dry-run"} << 2
                                    << "idevuva-cli: Unknown option --dry-run";
    // The text after the path is not checked.
    QTest::newRow("no such file") << QStringList{"check", "/nonexistent/site.csv"} << 2
                                  << "idevuva-cli: /nonexistent/site.csv: ";
}

void tst_cli_site::checkUsage() {
    // Said before any search: nothing reaches a card (a simulator listens for it).
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run(arguments);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    // The stream that carries the message must start with it, and the other stream must stay
    // empty.
    QVERIFY2((exitCode == 0 ? run.out : run.err).startsWith(said), qPrintable(run.failText()));
    QVERIFY((exitCode == 0 ? run.err : run.out).isEmpty());
    // waitReceived must report false: no frame reaches the simulator in the 500 ms wait. The count
    // of frames received is printed otherwise.
    QVERIFY2(!sim.waitReceived(1, 500), qPrintable(QString::number(sim.received().size())));
}

void tst_cli_site::hostileTextsByOutput_data() {
    QTest::addColumn<QStringList>("arguments"); // PLAN stands for a plan naming the card
    QTest::addColumn<bool>("terminal");         // standard output a terminal, or a pipe
    QTest::addColumn<QString>("shown");         // in the output

    // The serial as the card sends it: a window title, a bell, a screen clear and the
    // C1 form of the control sequence introducer (quoted in the CSV for its ';').
    const QString raw = QStringLiteral("\x1b]0;x\x07\x1b[2J") + QChar(0x9B);
    // The form expected on a terminal: each control character shown as a backslash-x escape, with
    // 0x9B in lower case.
    const QString escaped = QStringLiteral("\\x1b]0;x\\x07\\x1b[2J\\x9b");
    const QString json = QStringLiteral("\\u001b]0;x\\u0007\\u001b[2J\\u009b");
    const QString mac = QStringLiteral("02:5A:C3:E7:00:09");
    // Each output is checked once on a terminal and once on a pipe: ten rows in all.
    for (const bool terminal : {true, false}) {
        const char *const where = terminal ? "terminal" : "pipe";
        // The serial holds ';', so the CSV quotes it. It is escaped on a terminal and raw in a
        // pipe, and is followed by the card's MAC.
        QTest::newRow(qPrintable(QStringLiteral("list --csv, %1").arg(where)))
            << QStringList{"list", "--csv"} << terminal
            << QStringLiteral(";\"%1\";%2;").arg(terminal ? escaped : raw, mac);
        QTest::newRow(qPrintable(QStringLiteral("list --json, %1").arg(where)))
            << QStringList{"list", "--json"} << terminal << json;
        QTest::newRow(qPrintable(QStringLiteral("list, %1").arg(where)))
            << QStringList{"list"} << terminal << escaped;
        QTest::newRow(qPrintable(QStringLiteral("check, %1").arg(where)))
            << QStringList{"check", "PLAN"} << terminal << escaped;
        QTest::newRow(qPrintable(QStringLiteral("check --json, %1").arg(where)))
            << QStringList{"check", "PLAN", "--json"} << terminal << json;
    }
}

void tst_cli_site::hostileTextsByOutput() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, terminal);
    QFETCH(QString, shown);
    SimulatedCards sim({QStringLiteral("serial=\"\\x1b]0;x\\x07\\x1b[2J\\xc2\\x9b\" "
                                       "mac=02:5A:C3:E7:00:09 ip=192.168.0.19")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const TempSheet plan("mac;ip\n02:5A:C3:E7:00:09;192.168.0.19\n");
    QVERIFY(plan.isWritten());
    // Only an argument that is exactly PLAN is replaced by the sheet's path.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^PLAN$")), plan.path());
    // runOnTerminal gives the program a terminal for its output. run gives it a pipe.
    const CliRun run =
        terminal ? CliRunner::runOnTerminal(arguments, QByteArray()) : CliRunner::run(arguments);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QVERIFY2(run.out.contains(shown), qPrintable(run.out));
    // The terminal gets no control character but its line ends; a pipe gets the card's
    // text as it is only where the format keeps text as it is (CSV).
    const bool rawKept = !terminal && arguments.contains(QStringLiteral("--csv"));
    // ESC, BEL and 0x9B must each appear exactly when the raw text is kept, and be missing
    // otherwise.
    for (const QChar c : {QChar(0x1B), QChar(0x07), QChar(0x9B)})
        QVERIFY2(run.out.contains(c) == rawKept, qPrintable(run.out));
    if (arguments.contains(QStringLiteral("--json")) && !terminal) {
        // Escaped, the JSON still reads back as the card's text.
        const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8());
        // list --json gives an array of cards. check --json gives an object whose first result
        // holds the card.
        const QJsonObject card =
            document.isArray() ? document.array().first().toObject()
                               : document.object()["results"].toArray().first()["card"].toObject();
        // The escaped JSON must read back as the exact characters the card sent.
        QCOMPARE(card.value(QStringLiteral("serial")).toString(),
                 QStringLiteral("\x1b]0;x\x07\x1b[2J") + QChar(0x9B));
    }
}

// Generates main() to run the test object without a GUI application.
QTEST_GUILESS_MAIN(tst_cli_site)
#include "tst_cli_site.moc"

void tst_cli_site::conflictingReplies_data() {
    QTest::addColumn<QStringList>("cards");     // beside the card R-1
    QTest::addColumn<QStringList>("arguments"); // SHEET: a sheet naming R-1, IMAGE: an image
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");   // in the output or on standard error
    QTest::addColumn<QString>("absent"); // in neither (empty: no check)

    // Another sender answers for R-1's MAC address with a record of its own, the same
    // but for a newer version. Nothing may go to either, and nothing either says may pass
    // for the card's: the plan's address is R-1's, yet check does not vouch for it.
    const QStringList forged{QStringLiteral(
        "serial=R-1 mac=02:5A:C3:E7:02:01 ip=10.203.0.21 gateway=10.203.0.254 firmware=2.1.0")};
    // The full refusal expected from set, apply and reboot. firmware shows it inside "not-sent
    // (...)".
    const QString reason = QStringLiteral(
        "conflicting replies: more than one record answered for this card's MAC address in one "
        "search, so which one is the card cannot be told; nothing was sent to it");
    // list still succeeds and marks the card by the warning name "conflicting-replies".
    QTest::newRow("list --json") << forged << QStringList{"list", "--json"} << 0
                                 << "\"conflicting-replies\""
                                 << "";
    QTest::newRow("list's table") << forged << QStringList{"list"} << 0 << "conflicting replies"
                                  << "";
    QTest::newRow("set") << forged << QStringList{"set", "R-1", "--dhcp"} << 1 << reason << "";
    // The other record would make the rules refuse the gateway: the replies are said
    // first, not a fault of the settings.
    QTest::newRow("set, settings another record refuses")
        << QStringList{QStringLiteral("serial=R-1 mac=02:5A:C3:E7:02:01 ip=192.168.0.21 "
                                      "gateway=192.168.0.1")}
        << QStringList{"set", "R-1", "--gateway", "10.203.0.1"} << 1 << reason << "";
    QTest::newRow("apply") << forged << QStringList{"apply", "SHEET"} << 1 << reason << "";
    // check gives exit 1 and names the conflict instead of vouching for R-1, although the plan's
    // address is R-1's.
    QTest::newRow("check") << forged << QStringList{"check", "SHEET"} << 1 << "conflicting replies"
                           << "";
    // The later rows check a forged success word and a reply from a foreign sender, each by a word
    // that must not appear. A twice-seen reply must also not count as a conflict.
    QTest::newRow("reboot") << forged << QStringList{"reboot", "R-1"} << 1 << reason << "";
    // The forged reply reports the version expected: not "unchanged" for all that.
    QTest::newRow("firmware --all")
        << forged << QStringList{"firmware", "--all", "IMAGE", "--expect-version", "2.1.0"} << 1
        << "not-sent (" + reason << "unchanged";
    // A reply that names R-1's address but comes from another one is no card's own.
    QTest::newRow("a reply from another address is dropped")
        << QStringList{"serial=R-X mac=02:5A:C3:E7:02:01 ip=10.203.0.66 source=02:5A:C3:E7:02:99"}
        << QStringList{"list", "--json"} << 0 << "10.203.0.21"
        << "R-X";
    // A card whose one reply is seen twice is one card with one record.
    QTest::newRow("the same record twice is no conflict")
        << QStringList{"serial=R-1 mac=02:5A:C3:E7:02:01 ip=10.203.0.21 gateway=10.203.0.254 "
                       "discovery=twice"}
        << QStringList{"list", "--json"} << 0 << "10.203.0.21"
        << "conflicting";
}

void tst_cli_site::conflictingReplies() {
    QFETCH(QStringList, cards);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QString, absent);
    // R-1 itself, at firmware 1.0.0, is always present. Each row's cards are added beside it.
    SimulatedCards sim(QStringList{QStringLiteral("serial=R-1 mac=02:5A:C3:E7:02:01 ip=10.203.0.21 "
                                                  "gateway=10.203.0.254 firmware=1.0.0")} +
                       cards);
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // SHEET plans R-1 at its own present address, so only the conflict can stop apply or check.
    const TempSheet sheet(QByteArray("serial;ip\nR-1;10.203.0.21\n"));
    QVERIFY(sheet.isWritten());
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("card.bin"));
    // The image is one the firmware command accepts, so the conflict alone decides what is sent.
    QVERIFY(FirmwareTestImage::write(image, FirmwareTestImage::valid(4096)));
    // Each argument is a reference, so the placeholders are replaced in place before the run.
    for (QString &argument : arguments) {
        if (argument == QLatin1String("SHEET"))
            argument = sheet.path();
        else if (argument == QLatin1String("IMAGE"))
            argument = image;
    }

    const CliRun run = CliRunner::run(arguments);
    // exit 1 marks a refusal for the card. list still exits 0 and reports the conflict as a
    // warning.
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    // The expected text may appear on either stream, so the two are checked together.
    QVERIFY2((run.out + run.err).contains(said), qPrintable(run.failText()));
    if (!absent.isEmpty())
        QVERIFY2(!(run.out + run.err).contains(absent), qPrintable(run.failText()));
    // Nothing but the search reached the cards.
    for (const ReceivedFrame &frame : sim.received())
        QCOMPARE(frame.code, 0);
}
