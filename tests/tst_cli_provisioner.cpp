// The verifying search of `set` and `apply`, in the process: a card that took its
// settings is reported as verified only when that search lists it with them, and with
// them alone; when the search itself fails, every card stays "applied, not verified"
// with the reason. And the command line's search, which asks a Busy interface again.

#include "cardlink.h"
#include "linksession.h"
#include "provisioner.h"
#include "provisioningplan.h"
#include "simulatedcards.h"

#include <QtTest>

class tst_cli_provisioner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void checkingSearch_data();
    void checkingSearch();
    void busyInterfaceAskedAgain();
};

void tst_cli_provisioner::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_cli_provisioner::checkingSearch_data() {
    QTest::addColumn<QString>("checkingInterface"); // the interface the checking search uses
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QStringList>("others"); // beside the card, on the segment

    QTest::newRow("the card's own interface")
        << SimulatedCards::hostInterface() << true << "" << QStringList();
    QTest::newRow("the checking search fails")
        << "upsnone0" << false << "the checking search failed: cannot use the network interface"
        << QStringList();
    QTest::newRow("no interface for the checking search")
        << "" << false << "the checking search failed: no network interface can carry card frames"
        << QStringList();
    // Another sender for the card's address joins after the first search; it takes the
    // command too, and reports the settings written, with a record of its own.
    QTest::newRow("a second sender in the checking search")
        << SimulatedCards::hostInterface() << false << "the checking search: conflicting replies"
        << QStringList{"serial=UPS-X mac=02:5A:C3:E0:00:21 ip=192.168.0.21 discovery=late"};
}

void tst_cli_provisioner::checkingSearch() {
    QFETCH(QString, checkingInterface);
    QFETCH(bool, verified);
    QFETCH(QString, detail);
    QFETCH(QStringList, others);

    SimulatedCards sim(QStringList{QStringLiteral("serial=UPS-A mac=02:5A:C3:E0:00:21 "
                                                  "ip=192.168.0.21")} +
                       others);
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // The first search sees the segment; the checking one, by a link of its own, the
    // interface of this row (none when the row names none).
    CardLink link(QString(), CardLink::SearchScope::only(SimulatedCards::hostInterface()));
    const SearchResult found = link.searchAll(QString(), std::chrono::milliseconds(1000));
    QCOMPARE(found.cards.size(), 1);

    CardRequest request;
    request.serial = QStringLiteral("UPS-A");
    request.change.ip = QStringLiteral("192.168.0.61");
    const ProvisioningPlan plan =
        ProvisioningPlan::build({request}, found.cards, SettingsSite{found.cards, {}});
    QVERIFY(plan.isValid());
    PhaseTimes times;
    CardLink checking(QString(), checkingInterface.isEmpty()
                                     ? CardLink::SearchScope::nowhere()
                                     : CardLink::SearchScope::only(checkingInterface));
    const QVector<EntryResult> results = Provisioner(checking).run(plan.entries(), times);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().succeeded(), verified);
    QCOMPARE(results.first().outcome,
             verified ? EntryResult::Outcome::Verified : EntryResult::Outcome::NotVerified);
    if (detail.isEmpty())
        QVERIFY2(results.first().detail.isEmpty(), qPrintable(results.first().detail));
    else
        QVERIFY2(results.first().detail.startsWith(detail), qPrintable(results.first().detail));
}

void tst_cli_provisioner::busyInterfaceAskedAgain() {
    // Four discoveries on the interface use up its pace: the search right after is Busy
    // there, and is asked again once the pace allows.
    SimulatedCards sim({QStringLiteral("serial=UPS-B mac=02:5A:C3:E0:00:22 ip=192.168.0.22")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString host = SimulatedCards::hostInterface();
    CardLink link(QString(), CardLink::SearchScope::only(host));
    link.setSearchWindow(std::chrono::milliseconds(300));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(link.searchAll(host, std::chrono::milliseconds(1)).error.kind, LinkError::None);
    const SearchResult busy = link.searchAll(host, std::chrono::milliseconds(1));
    QCOMPARE(busy.error.kind, LinkError::Busy);
    const SearchResult result = LinkSession::searchAll(link, host);
    QVERIFY2(result.failures.isEmpty(),
             qPrintable(result.failures.value(0).interfaceName + QLatin1Char(' ') +
                        result.failures.value(0).error.text));
    QCOMPARE(result.reached, 1);
    QCOMPARE(result.cards.size(), 1);
    QCOMPARE(result.cards.first().record->serialNumber(), QStringLiteral("UPS-B"));
}

QTEST_GUILESS_MAIN(tst_cli_provisioner)
#include "tst_cli_provisioner.moc"
