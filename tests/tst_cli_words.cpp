// idevuva-cli's own words, in English and in Portuguese, without a network: the settings
// the rules refuse, said with the option to give and the value once (and, for a value
// the card has now, that the card has it); the warnings in a few words; the settings'
// names; and watch's text line for each kind of event.

#include "settingswords.h"
#include "uilanguage.h"
#include "warningwords.h"
#include "watchtext.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// Registering std::optional<QString> as a metatype lets the refusal table use it as a column type
// in addColumn and QFETCH, with an empty optional meaning the option was not given.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Text that CardRecord::parseIpv4 cannot read becomes 0, so a mistyped address in this table turns
// into 0 instead of stopping the test.
quint32 address(const char *text) {
    return CardRecord::parseIpv4(QLatin1String(text)).value_or(0);
}

// A card with a static address on eth0.
FoundCard card(const char *serial, quint8 last, const char *ip, const char *mask,
               const char *gateway) {
    // The record is shared, so CARD and every copy of it point at the same CardRecord;
    // verifiedDifferences copies the record itself before changing it.
    auto record = std::make_shared<CardRecord>();
    record->setSerialNumber(serial);
    // Only the last MAC byte differs between cards, so UPS-A ends in :01 and UPS-B in :02, which
    // is what the "already used by another card" refusal prints.
    record->setMac(MacAddress{{0x02, 0x5A, 0xC3, 0xE9, 0x00, last}});
    // DHCP is turned off so the card counts as having a static address, and the rules judge the
    // ip, mask and gateway set below.
    record->setDhcpDisabled(true);
    record->setIp(address(ip));
    record->setMask(address(mask));
    record->setGateway(address(gateway));
    return FoundCard{record, QStringLiteral("eth0")};
}

// The card changed, the one beside it on 192.168.0.11, and this computer on
// 10.203.0.1/24.
const FoundCard CARD = card("UPS-A", 1, "192.168.0.10", "255.255.255.0", "192.168.0.1");

SettingsSite site() {
    SettingsSite site{{CARD, card("UPS-B", 2, "192.168.0.11", "255.255.255.0", "192.168.0.1")},
                      HostNetworks()};
    site.networks.add(QStringLiteral("eth0"), Ipv4Network{address("10.203.0.1"), 24});
    return site;
}

// The language of the command line: English as written, or Portuguese.
class Language {
public:
    // Only "pt" selects pt_BR. Any other name, including "en", installs en_US, the command line's
    // own English.
    explicit Language(const QString &name)
        : m_installed(UiLanguage::install(UiLanguage::Program::CommandLine,
                                          QLocale(name == QLatin1String("pt")
                                                      ? QStringLiteral("pt_BR")
                                                      : QStringLiteral("en_US")))) {}

private:
    // Kept as a member so that whatever install returns lives exactly as long as each test's const
    // Language object.
    UiLanguage::Installed m_installed;
};

// Supplies the failure message when a refusal row is not refused, so the row's --ip, or "(none)",
// shows in the output.
QString optionalText(const std::optional<QString> &text) {
    return text.value_or(QStringLiteral("(none)"));
}

} // namespace

class tst_cli_words : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void warnings_data();
    void warnings();
    void watchLines_data();
    void watchLines();
    void verifiedDifferences_data();
    void verifiedDifferences();
};

// TZ is set before any watch line is formatted, so the 'Z' times in the event rows print
// unchanged, for example as 09:53:15.
void tst_cli_words::initTestCase() {
    // watch's lines give this computer's time: UTC here, so that the table holds.
    qputenv("TZ", "UTC");
}

void tst_cli_words::refusals_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<std::optional<QString>>("ip");
    QTest::addColumn<std::optional<QString>>("mask");
    QTest::addColumn<std::optional<QString>>("gateway");
    QTest::addColumn<std::optional<QString>>("user");
    QTest::addColumn<QString>("refusal");

    // An empty optional stands for an option left off the command line, so the rules fall back on
    // the card's present value for that setting.
    const std::optional<QString> none;
    const auto given = [](const char *text) { return std::optional<QString>(QLatin1String(text)); };
    // Each row holds one change and its refusal in both languages, and the loop below turns it
    // into an English test row and a Portuguese one.
    const struct {
        const char *name;
        std::optional<QString> ip, mask, gateway, user;
        const char *english;
        const char *portuguese;
    } rows[] = {
        {"address alone, the card's gateway outside its network", given("10.9.0.5"), none, none,
         none,
         "The card's present gateway 192.168.0.1 is outside the network of "
         "10.9.0.5/255.255.255.0; give --gateway",
         "O gateway atual da placa, 192.168.0.1, está fora da rede de 10.9.0.5/255.255.255.0; "
         "use --gateway"},
        {"a smaller mask alone leaves the card's gateway outside", none, given("255.255.255.252"),
         none, none,
         "The card's present gateway 192.168.0.1 is outside the network of "
         "192.168.0.10/255.255.255.252; give --gateway",
         "O gateway atual da placa, 192.168.0.1, está fora da rede de "
         "192.168.0.10/255.255.255.252; use --gateway"},
        {"gateway given outside", given("10.9.0.5"), none, given("10.8.0.1"), none,
         "--gateway 10.8.0.1 is outside the network of 10.9.0.5/255.255.255.0",
         "--gateway 10.8.0.1 está fora da rede de 10.9.0.5/255.255.255.0"},
        {"gateway given is the address", given("10.9.0.5"), none, given("10.9.0.5"), none,
         "--gateway 10.9.0.5 is the card's own address",
         "--gateway 10.9.0.5 é o próprio endereço da placa"},
        {"address given is the card's gateway", given("192.168.0.1"), none, none, none,
         "The card's present gateway 192.168.0.1 would be the card's own address; give --gateway",
         "O gateway atual da placa, 192.168.0.1, seria o próprio endereço da placa; use "
         "--gateway"},
        {"mask given not contiguous", none, given("255.0.255.0"), none, none,
         "--mask 255.0.255.0 is not a usable network mask (contiguous, /1 to /30)",
         "--mask 255.0.255.0 não é uma máscara de rede utilizável (contígua, de /1 a /30)"},
        {"address given is the broadcast address", given("192.168.0.255"), none, none, none,
         "--ip 192.168.0.255 cannot be a card's address with the mask 255.255.255.0 (it is the "
         "network's or the broadcast address, loopback or multicast)",
         "--ip 192.168.0.255 não pode ser o endereço de uma placa com a máscara 255.255.255.0 (é "
         "o endereço da rede ou de broadcast, loopback ou multicast)"},
        {"another card's address: said once", given("192.168.0.11"), none, none, none,
         "--ip 192.168.0.11 is already used by another card (UPS-B, MAC 02:5A:C3:E9:00:02)",
         "--ip 192.168.0.11 já é usado por outra placa (UPS-B, MAC 02:5A:C3:E9:00:02)"},
        {"this computer's address: said once", given("10.203.0.1"), none, given("10.203.0.254"),
         none, "--ip 10.203.0.1 belongs to this computer",
         "--ip 10.203.0.1 pertence a este computador"},
        {"user of 13 bytes", none, none, none, given("abcdefghijklm"),
         "--user takes at most 12 bytes (UTF-8), not 13",
         "--user aceita no máximo 12 bytes (UTF-8), não 13"},
    };
    // Every row yields two test rows, named "<case>, en" and "<case>, pt". The expected text is
    // read from UTF-8 because the Portuguese has accented letters.
    for (const auto &row : rows) {
        // A language that starts with 'e' takes the English text, and the other one takes the
        // Portuguese.
        for (const char *language : {"en", "pt"}) {
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(row.name), QLatin1String(language))))
                << QString::fromLatin1(language) << row.ip << row.mask << row.gateway << row.user
                << QString::fromUtf8(*language == 'e' ? row.english : row.portuguese);
        }
    }
}

void tst_cli_words::refusals() {
    QFETCH(QString, language);
    QFETCH(std::optional<QString>, ip);
    QFETCH(std::optional<QString>, mask);
    QFETCH(std::optional<QString>, gateway);
    QFETCH(std::optional<QString>, user);
    QFETCH(QString, refusal);
    // The language is installed before the check, so both the rules and SettingsWords word their
    // text in it.
    const Language installed(language);
    SettingsChange change;
    change.ip = ip;
    change.mask = mask;
    change.gateway = gateway;
    // A user name is only given together with protection switched on and a password, so the change
    // carries all of the protection fields. The 13-byte name then exceeds the 12-byte limit.
    if (user) {
        change.protection = true;
        change.user = user;
        change.password = QStringLiteral("secret");
    }
    // The rules' own verdict, worded for the command line.
    const SettingsRules::Outcome outcome = SettingsRules::check(CARD, change, site());
    // Every row must be refused. If one is not, the failure shows which --ip was tried.
    QVERIFY2(outcome.problem, qPrintable(optionalText(ip)));
    // The refusal is given the card's record as well as the change, so it can name present values,
    // such as the card's gateway, that the user never typed.
    QCOMPARE(SettingsWords::refusal(*outcome.problem, *CARD.record, change), refusal);
}

void tst_cli_words::warnings_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("words");

    // An empty list of warnings gives an empty string, not a placeholder word.
    QTest::newRow("none, en") << "en" << QStringList{} << "";
    // Several warnings come out in the order given, joined by a comma and a space, each under its
    // short name.
    QTest::newRow("conflict and outside, en")
        << "en" << QStringList{"address-conflict", "outside-network"}
        << "conflict, outside network";
    QTest::newRow("conflict and outside, pt")
        << "pt" << QStringList{"address-conflict", "outside-network"} << "conflito, fora da rede";
    QTest::newRow("no address, en") << "en" << QStringList{"no-address"} << "no address";
    QTest::newRow("no address, pt")
        << "pt" << QStringList{"no-address"} << QString::fromUtf8("sem endereço");
    QTest::newRow("computer's address, en")
        << "en" << QStringList{"computer-address"} << "computer's address";
    QTest::newRow("computer's address, pt")
        << "pt" << QStringList{"computer-address"} << QString::fromUtf8("endereço do computador");
}

// Only the wording is checked here. The warning names arrive as the strings the JSON events carry.
void tst_cli_words::warnings() {
    QFETCH(QString, language);
    QFETCH(QStringList, names);
    QFETCH(QString, words);
    const Language installed(language);
    QCOMPARE(WarningWords::list(names), words);
}

void tst_cli_words::watchLines_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QJsonObject>("event");
    QTest::addColumn<QString>("line");

    // The base card has no warnings, so a plain appeared line ends at the interface name and adds
    // no parenthesised list.
    const QJsonObject card{{"serial", "UPS-A"},        {"mac", "02:5A:C3:E9:00:01"},
                           {"ip", "192.168.0.10"},     {"mask", "255.255.255.0"},
                           {"gateway", "192.168.0.1"}, {"dhcp", false},
                           {"protected", false},       {"firmware", "2.1.0"},
                           {"interface", "eth0"},      {"warnings", QJsonArray{}}};
    const QString time = QStringLiteral("2026-12-13T09:53:15.406Z");
    QJsonObject outside = card;
    outside.insert("warnings", QJsonArray{"address-conflict", "outside-network"});
    const QJsonObject appeared{{"time", time}, {"event", "appeared"}, {"card", card}};
    const QJsonObject warned{{"time", time}, {"event", "appeared"}, {"card", outside}};
    const QJsonObject gone{{"time", time}, {"event", "gone"}, {"card", card}};
    // The moved card changes address, mask and DHCP, and "changes" maps each field to an [old,
    // new] pair; the warnings go from an empty list to ["no-address"].
    QJsonObject moved = card;
    moved.insert("ip", "10.1.0.22");
    moved.insert("mask", "255.255.0.0");
    moved.insert("dhcp", true);
    const QJsonObject changed{
        {"time", time},
        {"event", "changed"},
        {"card", moved},
        {"changes", QJsonObject{{"ip", QJsonArray{"192.168.0.10", "10.1.0.22"}},
                                {"mask", QJsonArray{"255.255.255.0", "255.255.0.0"}},
                                {"dhcp", QJsonArray{false, true}},
                                {"warnings", QJsonArray{QJsonArray{}, QJsonArray{"no-address"}}}}}};
    // A search failure carries no card, only a reason. The reason is passed through as given,
    // which is why the Portuguese line keeps it in English.
    const QJsonObject failed{{"time", time},
                             {"event", "search-failed"},
                             {"reason", "no network interface can carry card frames"}};

    QTest::newRow("appeared, en")
        << "en" << appeared
        << "2026-12-13 09:53:15  appeared  02:5A:C3:E9:00:01  192.168.0.10     UPS-A  eth0";
    QTest::newRow("appeared, pt")
        << "pt" << appeared
        << "2026-12-13 09:53:15  apareceu  02:5A:C3:E9:00:01  192.168.0.10     UPS-A  eth0";
    // Warnings are appended after the interface, in parentheses, in the same short words that
    // WarningWords::list gives.
    QTest::newRow("appeared with warnings, en")
        << "en" << warned
        << "2026-12-13 09:53:15  appeared  02:5A:C3:E9:00:01  192.168.0.10     UPS-A  eth0  "
           "(conflict, outside network)";
    QTest::newRow("appeared with warnings, pt")
        << "pt" << warned
        << "2026-12-13 09:53:15  apareceu  02:5A:C3:E9:00:01  192.168.0.10     UPS-A  eth0  "
           "(conflito, fora da rede)";
    // The columns line up whatever the serial's length: it comes after them.
    QJsonObject longSerial = card;
    longSerial.insert("serial", "SALA-SERVIDORES-BLOCO-B-RACK-07");
    longSerial.insert("ip", "10.1.0.5");
    QTest::newRow("a long serial, after the columns")
        << "en" << QJsonObject{{"time", time}, {"event", "appeared"}, {"card", longSerial}}
        << "2026-12-13 09:53:15  appeared  02:5A:C3:E9:00:01  10.1.0.5         "
           "SALA-SERVIDORES-BLOCO-B-RACK-07  eth0";
    QTest::newRow("gone, en") << "en" << gone
                              << "2026-12-13 09:53:15  gone      02:5A:C3:E9:00:01  "
                                 "192.168.0.10     UPS-A  eth0";
    QTest::newRow("gone, pt") << "pt" << gone
                              << "2026-12-13 09:53:15  sumiu     02:5A:C3:E9:00:01  "
                                 "192.168.0.10     UPS-A  eth0";
    // Each change with its old and new value, flags and warnings in words.
    QTest::newRow("changed, en")
        << "en" << changed
        << "2026-12-13 09:53:15  changed   02:5A:C3:E9:00:01  10.1.0.22        UPS-A  eth0  "
           "DHCP no -> yes; IP 192.168.0.10 -> 10.1.0.22; mask 255.255.255.0 -> 255.255.0.0; "
           "warnings none -> no address";
    QTest::newRow("changed, pt")
        << "pt" << changed
        << QString::fromUtf8(
               "2026-12-13 09:53:15  mudou     02:5A:C3:E9:00:01  10.1.0.22        UPS-A  "
               "eth0  DHCP não -> sim; IP 192.168.0.10 -> 10.1.0.22; máscara "
               "255.255.255.0 -> 255.255.0.0; avisos nenhum -> sem endereço");
    // A failed search line has no MAC, IP or serial columns: after the time come only the
    // translated label and the reason.
    QTest::newRow("search failed, en")
        << "en" << failed
        << "2026-12-13 09:53:15  search failed: no network interface can carry card frames";
    QTest::newRow("search failed, pt")
        << "pt" << failed
        << "2026-12-13 09:53:15  procura falhou: no network interface can carry card frames";
}

// The language is installed first because the event words, flags and warnings are all translated
// at formatting time.
void tst_cli_words::watchLines() {
    QFETCH(QString, language);
    QFETCH(QJsonObject, event);
    QFETCH(QString, line);
    const Language installed(language);
    QCOMPARE(WatchText::line(event), line);
}

// The expected text for each difference is "<setting> <reported value> (written <written value>)",
// with the setting's name and the word "written" in the user's language.
void tst_cli_words::verifiedDifferences_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("reportedMask");
    QTest::addColumn<QString>("reportedGateway");
    QTest::addColumn<QStringList>("differences");

    // What the checking search found against what was written: each setting named in the
    // user's language.
    QTest::newRow("mask, en") << "en"
                              << "255.255.0.0"
                              << "192.168.0.1"
                              << QStringList{"mask 255.255.0.0 (written 255.255.255.0)"};
    QTest::newRow("mask, pt") << "pt"
                              << "255.255.0.0"
                              << "192.168.0.1"
                              << QStringList{QString::fromUtf8(
                                     "máscara 255.255.0.0 (gravado 255.255.255.0)")};
    // When both differ, the mask is listed before the gateway.
    QTest::newRow("mask and gateway, pt")
        << "pt"
        << "255.255.0.0"
        << "192.168.0.254"
        << QStringList{QString::fromUtf8("máscara 255.255.0.0 (gravado 255.255.255.0)"),
                       QString::fromUtf8("gateway 192.168.0.254 (gravado 192.168.0.1)")};
}

void tst_cli_words::verifiedDifferences() {
    QFETCH(QString, language);
    QFETCH(QString, reportedMask);
    QFETCH(QString, reportedGateway);
    QFETCH(QStringList, differences);
    const Language installed(language);
    // The record is copied by value, so changing the copy leaves CARD's shared record as the
    // written settings.
    CardRecord reported = *CARD.record;
    // Unparsable text would become 0, which would itself show up as a difference.
    reported.setMask(CardRecord::parseIpv4(reportedMask).value_or(0));
    reported.setGateway(CardRecord::parseIpv4(reportedGateway).value_or(0));
    // The written record comes first and the reported one second; the text names the reported
    // value and puts the written one in parentheses.
    QCOMPARE(SettingsRules::differences(*CARD.record, reported), differences);
}

// GUILESS main runs without a window system, since only text is produced.
QTEST_GUILESS_MAIN(tst_cli_words)
#include "tst_cli_words.moc"
