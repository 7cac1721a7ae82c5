// The events of idevuva-cli watch between searches: appeared, changed (with the fields
// that changed and nothing else), gone, nothing for an unchanged card, and a card that
// comes back after it was gone. No network.

#include "cardevents.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>

using Search = QVector<QJsonObject>;
using Searches = QVector<Search>;

namespace {

// Every card shares the same mask, gateway, protection, firmware and interface, so two cards
// differ only in serial, MAC, IP and DHCP, and any change event can name only those fields.
QJsonObject card(const QString &serial, const QString &mac, const QString &ip, bool dhcp = false) {
    return QJsonObject{
        {"serial", serial},         {"mac", mac},   {"ip", ip},           {"mask", "255.255.255.0"},
        {"gateway", "192.168.0.1"}, {"dhcp", dhcp}, {"protected", false}, {"firmware", "1.0.0"},
        {"interface", "eth0"}};
}

// The MACs tell the cards apart: a card whose serial changes but whose MAC stays the same is
// reported as changed, not as gone and appeared.
const QString MAC_A = QStringLiteral("02:5A:C3:00:00:0A");
const QString MAC_B = QStringLiteral("02:5A:C3:00:00:0B");
const QString MAC_C = QStringLiteral("02:5A:C3:00:00:0C");

// One event as a line of text: "kind serial" and, for a change, its changes as JSON.
QString text(const CardEvent &event) {
    // QJsonObject keeps its keys sorted, so the compact changes list "dhcp" before "ip" whatever
    // order they changed in, as the two-field row expects.
    QString line = CardEvent::name(event.kind) + QLatin1Char(' ') +
                   event.card.value(QStringLiteral("serial")).toString();
    if (event.kind == CardEvent::Changed)
        line += QLatin1Char(' ') +
                QString::fromUtf8(QJsonDocument(event.changes).toJson(QJsonDocument::Compact));
    return line;
}

} // namespace

class tst_cardevents : public QObject {
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void goneKeepsTheLastRecord();
};

void tst_cardevents::events_data() {
    QTest::addColumn<Searches>("searches");
    // The events of the last search.
    QTest::addColumn<QStringList>("expected");

    const QJsonObject a = card("UPS-A", MAC_A, "192.168.0.21");
    const QJsonObject b = card("UPS-B", MAC_B, "192.168.0.22");
    const QJsonObject c = card("UPS-C", MAC_C, "192.168.0.23");
    // QJsonObject is a value: inserting into the copy leaves a unchanged, so a, aMoved and aDhcp
    // are three distinct records.
    QJsonObject aMoved = a;
    aMoved.insert("ip", "192.168.0.77");
    QJsonObject aDhcp = aMoved;
    aDhcp.insert("dhcp", true);
    QJsonObject aRenamed = a;
    aRenamed.insert("serial", "UPS-A2"); // the same card (MAC) with a new serial

    QTest::newRow("first search: every card appears")
        << Searches{{a, b}} << QStringList{"appeared UPS-A", "appeared UPS-B"};
    QTest::newRow("first search without cards") << Searches{{}} << QStringList{};
    QTest::newRow("unchanged") << Searches{{a, b}, {a, b}} << QStringList{};
    QTest::newRow("unchanged in another order") << Searches{{a, b}, {b, a}} << QStringList{};
    QTest::newRow("one field changed")
        << Searches{{a, b}, {aMoved, b}}
        << QStringList{R"(changed UPS-A {"ip":["192.168.0.21","192.168.0.77"]})"};
    QTest::newRow("two fields changed, of different types")
        << Searches{{a}, {aDhcp}}
        << QStringList{
               R"(changed UPS-A {"dhcp":[false,true],"ip":["192.168.0.21","192.168.0.77"]})"};
    // The event carries the newest record, so the line names UPS-A2 while the change shows the old
    // serial first.
    QTest::newRow("the serial changed: the same card, by its MAC")
        << Searches{{a}, {aRenamed}}
        << QStringList{R"(changed UPS-A2 {"serial":["UPS-A","UPS-A2"]})"};
    QTest::newRow("a new card") << Searches{{a}, {a, c}} << QStringList{"appeared UPS-C"};
    QTest::newRow("gone") << Searches{{a, b}, {b}} << QStringList{"gone UPS-A"};
    QTest::newRow("every card gone")
        << Searches{{a, b}, {}} << QStringList{"gone UPS-A", "gone UPS-B"};
    // The expected order is the order of the new search (c, then aMoved), followed by the cards
    // that are gone.
    QTest::newRow("gone, changed and appeared in one search")
        << Searches{{a, b}, {c, aMoved}}
        << QStringList{"appeared UPS-C", R"(changed UPS-A {"ip":["192.168.0.21","192.168.0.77"]})",
                       "gone UPS-B"};
    QTest::newRow("still gone: said once") << Searches{{a, b}, {b}, {b}} << QStringList{};
    QTest::newRow("back after gone: appears again")
        << Searches{{a, b}, {b}, {a, b}} << QStringList{"appeared UPS-A"};
    // A card that returns counts as appeared, not changed, even with a new IP: nothing of its old
    // record is compared.
    QTest::newRow("back after gone with other settings: appears with them")
        << Searches{{a}, {}, {aMoved}} << QStringList{"appeared UPS-A"};
    // The later copy of the same MAC in one search is ignored, so a shows no difference against
    // aMoved.
    QTest::newRow("twice in one search: the first counts")
        << Searches{{a}, {aMoved, a}}
        << QStringList{R"(changed UPS-A {"ip":["192.168.0.21","192.168.0.77"]})"};
    // The first search keeps aMoved, the first copy, so a second search with aMoved alone changes
    // nothing.
    QTest::newRow("twice in one search, then once: unchanged")
        << Searches{{aMoved, a}, {aMoved}} << QStringList{};
}

// Every search goes through one CardEvents in order, but only the events of the last call are
// compared; the earlier calls only build its state.
void tst_cardevents::events() {
    QFETCH(Searches, searches);
    QFETCH(QStringList, expected);
    CardEvents events;
    QVector<CardEvent> last;
    for (const Search &search : searches)
        last = events.next(search);
    QStringList got;
    for (const CardEvent &event : last)
        got << text(event);
    // The comparison depends on order, so it also checks the order of the events.
    QCOMPARE(got, expected);
}

void tst_cardevents::goneKeepsTheLastRecord() {
    // A gone card is told as it was last found, not as it first appeared.
    const QJsonObject a = card("UPS-A", MAC_A, "192.168.0.21");
    QJsonObject aMoved = a;
    aMoved.insert("ip", "192.168.0.77");
    CardEvents events;
    events.next({a});
    events.next({aMoved});
    // The third search is empty, so the card is reported gone as it was at the second search,
    // after the IP change.
    const QVector<CardEvent> gone = events.next({});
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone.first().kind, CardEvent::Gone);
    QCOMPARE(gone.first().card, aMoved);
    // Only a change event fills changes.
    QVERIFY(gone.first().changes.isEmpty());
}

// The tests need no GUI, so a core application is enough to run them.
QTEST_GUILESS_MAIN(tst_cardevents)
#include "tst_cardevents.moc"
