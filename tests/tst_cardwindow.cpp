// The card windows' kit on its own: the spinner's time and hold, and a message box that
// shows outside text as plain text however often its informative text comes and goes.
// No network.

#include "busyspinner.h"
#include "plainmessagebox.h"

#include <QtTest>

#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QTimer>
#include <QWidget>

class tst_cardwindow : public QObject {
    Q_OBJECT

private slots:
    void spinner_data();
    void spinner();
    void spinnerStopsAtOnce();
    void informativeTextIsPlain_data();
    void informativeTextIsPlain();
};

// What is done to the spinner, in order, and whether it turns after each step. Start
// turns it 1 s, StartLong 5 s; Pass waits for its time to be up (its timer's end: no
// fixed wait, which a loaded machine would stretch past the spinner's time).
enum Step { Start, StartLong, Hold, Release, Pass };
Q_DECLARE_METATYPE(QList<int>)

void tst_cardwindow::spinner_data() {
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QList<bool>>("turning"); // after each step
    QTest::newRow("its time, then hidden") << QList<int>{Start, Pass} << QList<bool>{true, false};
    QTest::newRow("held past its time")
        << QList<int>{Start, Hold, Pass, Release} << QList<bool>{true, true, true, false};
    QTest::newRow("released before its time: turns on to its end")
        << QList<int>{Start, Hold, Release, Pass} << QList<bool>{true, true, true, false};
    // The second start's time counts: the first one's end does not cut it short.
    QTest::newRow("a longer start after a short one")
        << QList<int>{Start, StartLong, Pass} << QList<bool>{true, true, false};
    QTest::newRow("a short start after a longer one")
        << QList<int>{StartLong, Start, Pass} << QList<bool>{true, true, false};
}

void tst_cardwindow::spinner() {
    QFETCH(QList<int>, steps);
    QFETCH(QList<bool>, turning);
    QWidget window;
    auto *label = new QLabel(&window);
    auto *spinner = new BusySpinner(label);
    auto *timer = spinner->findChild<QTimer *>();
    QVERIFY(timer != nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QElapsedTimer sinceStart;
    int lastTime = 0; // of the last start, in ms
    for (int i = 0; i < steps.size(); ++i) {
        switch (steps[i]) {
        case Start:
        case StartLong:
            lastTime = steps[i] == Start ? 1000 : 5000;
            spinner->start(lastTime / 1000);
            sinceStart.start();
            // Its time runs from this start: all of it is left (a coarse timer may be set up
            // to 5 % late).
            QVERIFY(timer->isActive());
            QVERIFY2(timer->remainingTime() > lastTime - 500 &&
                         timer->remainingTime() <= lastTime * 105 / 100,
                     qPrintable(QString::number(timer->remainingTime())));
            break;
        case Hold:
            spinner->hold();
            break;
        case Release:
            spinner->release();
            break;
        case Pass: {
            QSignalSpy up(timer, &QTimer::timeout);
            QVERIFY(up.wait(lastTime + 20000));
            // The time counted is the last start's (a coarse timer may end up to 5 %
            // early, never more).
            QVERIFY2(sinceStart.elapsed() >= lastTime * 95 / 100 - 10,
                     qPrintable(QString::number(sinceStart.elapsed())));
            break;
        }
        }
        QCOMPARE(spinner->isTurning(), turning[i]);
        QCOMPARE(label->isVisible(), turning[i]);
    }
    // One player, the program's image, on a clear background.
    QVERIFY(label->movie() != nullptr);
    QCOMPARE(label->movie()->fileName(), QStringLiteral(":/resources/spinner.gif"));
    QVERIFY(label->movie()->isValid());
    QCOMPARE(label->styleSheet(), QStringLiteral("background-color: rgba(0,0,0,0%)"));
}

void tst_cardwindow::spinnerStopsAtOnce() {
    QWidget window;
    auto *label = new QLabel(&window);
    auto *spinner = new BusySpinner(label);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    spinner->start(5);
    spinner->hold();
    spinner->stop();
    QVERIFY(!label->isVisible());
    QCOMPARE(label->movie()->state(), QMovie::NotRunning);
    // Stopped means no longer held: its next time ends it.
    spinner->start(0);
    QTRY_VERIFY(!label->isVisible());
}

void tst_cardwindow::informativeTextIsPlain_data() {
    QTest::addColumn<QStringList>("texts"); // set one after the other
    const QString link = QStringLiteral("<a href=x-evil:run>card</a>");
    const QString image = QStringLiteral("<img src=/dev/zero>");
    QTest::newRow("markup first") << QStringList{link};
    QTest::newRow("plain, then markup") << QStringList{QStringLiteral("ok"), image};
    QTest::newRow("emptied, then markup") << QStringList{QStringLiteral("ok"), QString(), image};
}

void tst_cardwindow::informativeTextIsPlain() {
    QFETCH(QStringList, texts);
    QMessageBox box;
    box.setText(QStringLiteral("<b>title</b>"));
    for (const QString &text : texts)
        PlainMessageBox::setInformativeText(box, text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.textFormat(), Qt::PlainText);
    const QLabel *label = PlainMessageBox::informativeLabel(box);
    QVERIFY(label != nullptr);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), texts.last());
    QCOMPARE(box.informativeText(), texts.last());
}

QTEST_MAIN(tst_cardwindow)
#include "tst_cardwindow.moc"
