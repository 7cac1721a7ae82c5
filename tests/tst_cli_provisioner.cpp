// The verifying search of `set` and `apply`, in the process: a card that took its
// settings is reported as verified only when that search lists it with them; when the
// search itself fails, every card stays "applied, not verified" with the reason.

#include "cardlink.h"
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
};

void tst_cli_provisioner::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_cli_provisioner::checkingSearch_data() {
    QTest::addColumn<QString>("checkingInterface"); // the interface the checking search uses
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("detail");

    QTest::newRow("the card's own interface") << SimulatedCards::hostInterface() << true << "";
    QTest::newRow("the checking search fails")
        << "upsnone0" << false << "the checking search failed: cannot use the network interface";
    QTest::newRow("no interface for the checking search")
        << "" << false << "the checking search failed: no network interface can carry card frames";
}

void tst_cli_provisioner::checkingSearch() {
    QFETCH(QString, checkingInterface);
    QFETCH(bool, verified);
    QFETCH(QString, detail);

    SimulatedCards sim({QStringLiteral("serial=UPS-A mac=02:5A:C3:E0:00:21 ip=192.168.0.21")});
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

QTEST_GUILESS_MAIN(tst_cli_provisioner)
#include "tst_cli_provisioner.moc"
