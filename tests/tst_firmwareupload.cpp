// The firmware upload, end to end: image files made here, a card's firmware service
// played by the simulator inside the segment, the maintenance window's messages, its
// progress bar, and the bytes the card received; and the upload on its own, without a
// window.

#include "cardlink.h"
#include "firmwarecard.h"
#include "firmwaretestimage.h"
#include "firmwareupload.h"
#include "joiningthread.h"
#include "loopgap.h"
#include "maintenancewindow.h"
#include "modalboxwatcher.h"
#include "uilanguage.h"
#include "widgetchild.h"

#include <QtTest>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

const QString SUCCESS = QStringLiteral("Firmware atualizado com sucesso");
const QString INVALID = QStringLiteral("Arquivo de firmware invalido");
const QString INVALID_HASH = QStringLiteral("Arquivo de firmware invalido hash");
const QString CARD_ERROR = QStringLiteral("Erro interno ao atualizar firmware");
const QString NO_CONNECTION =
    QString::fromUtf8("Impossível se conectar ao dispositivo, verifique o endereço");
const QString LOST = QString::fromUtf8("Conexão perdida durante a atualização do firmware");
const QString NO_LISTENER = QStringLiteral("no listener");

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

QStringList firmwareOptions(std::initializer_list<const char *> options) {
    QStringList list;
    for (const char *option : options)
        list << QString::fromLatin1(option);
    return list;
}

// What one press of the upload button showed.
struct UploadRun {
    QList<SeenBox> boxes;
    QList<int> progress;
    qint64 ms = 0;
};

} // namespace

class tst_firmwareupload : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = std::make_unique<CardLink>();
    QString cardInterface;
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void cleanup();

    void upload_data();
    void upload();
    void answerWaitIsTheUploadsOwn_data();
    void answerWaitIsTheUploadsOwn();
    void editedAddressIsTheTarget();
    void unreachableAddressWaitsForTheConnection();
    void addressNotDialled_data();
    void addressNotDialled();
    void fileChangedDuringUpload_data();
    void fileChangedDuringUpload();

    void uploadWithoutWindow_data();
    void uploadWithoutWindow();
    void uploadDoesNotBlock();
    void stoppedMidUpload_data();
    void stoppedMidUpload();

private:
    QString imagePath(const QByteArray &image, const QString &name = QStringLiteral("image.bin"));
    UploadRun pressUpload(MaintenanceWindow &window, const QString &path);
    void attachCard(MaintenanceWindow &window, const QString &ip);

    QTemporaryDir m_dir;
};

void tst_firmwareupload::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The texts in the program's own language for this machine's C locale.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    QVERIFY2(!FirmwareCard::address().isEmpty(), "run through tools/segment.sh");
    link = std::make_unique<CardLink>(QString(), CardLink::SearchScope::nowhere());
}

void tst_firmwareupload::cleanup() {
    link = std::make_unique<CardLink>(QString(), CardLink::SearchScope::nowhere());
    cardInterface.clear();
}

QString tst_firmwareupload::imagePath(const QByteArray &image, const QString &name) {
    const QString path = m_dir.filePath(name);
    if (!FirmwareTestImage::write(path, image))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void tst_firmwareupload::attachCard(MaintenanceWindow &window, const QString &ip) {
    CardRecord card;
    card.setMac({0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A});
    card.setIp(CardRecord::parseIpv4(ip).value_or(0));
    window.setCard(&card, cardInterface);
}

UploadRun tst_firmwareupload::pressUpload(MaintenanceWindow &window, const QString &path) {
    window.setFileNameProvider(
        [path](QWidget *, const QString &, const QString &) { return path; });
    UploadRun run;
    QProgressBar *bar = child<QProgressBar>(&window, "uploadProgress");
    QObject::connect(bar, &QProgressBar::valueChanged, &window,
                     [&run](int value) { run.progress << value; });
    ModalBoxWatcher watcher;
    QSignalSpy ended(window.firmwareUpload(), &FirmwareUpload::finished);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(child<QPushButton>(&window, "firmwareButton"), Qt::LeftButton);
    // The press returns at once; the upload ends on its own, then its box comes.
    if (!ended.wait(60000))
        qWarning("the upload did not end");
    run.ms = clock.elapsed();
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 3000))
        qWarning("a box stayed open");
    run.boxes = watcher.boxes();
    QObject::disconnect(bar, &QProgressBar::valueChanged, &window, nullptr);
    return run;
}

void tst_firmwareupload::upload_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("cardOptions"); // NO_LISTENER: no card listens
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("progress"); // {-1}: not examined
    QTest::addColumn<int>("received");        // bytes the card got; -1: never connected
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    const QString bin = QStringLiteral("image.bin");
    const QByteArray image12 =
        bytes({0x96, 0x14, 0x00, 0x00, 0xC5, 0x9D, 0x1C, 0x81, 0x00, 0x00, 0x00, 0x00});
    const QByteArray image3072 = FirmwareTestImage::valid(3072);
    const QByteArray image4096 = FirmwareTestImage::valid(4096, 0, 7);

    QTest::newRow("12 bytes with the hash of no payload: one piece")
        << image12 << bin << QStringList() << SUCCESS << QList<int>{100} << 12 << -1 << 2500;
    QTest::newRow("1025 bytes: 99 after the first piece, 100 after the second")
        << FirmwareTestImage::valid(1025) << bin << QStringList() << SUCCESS << QList<int>{99, 100}
        << 1025 << -1 << 2500;
    // An empty third piece would go unanswered and cost a 3 s wait.
    QTest::newRow("2048 bytes: two full pieces, no empty one")
        << FirmwareTestImage::valid(2048) << bin << QStringList() << SUCCESS << QList<int>{50, 100}
        << 2048 << -1 << 2500;
    QTest::newRow("100000 bytes arrive byte for byte")
        << FirmwareTestImage::valid(100000, 0, 3) << bin << QStringList() << SUCCESS
        << QList<int>{-1} << 100000 << -1 << -1;
    QTest::newRow("reserved bytes are ignored and sent as they are")
        << FirmwareTestImage::valid(1500, 0xA5A5A5A5) << bin << QStringList() << SUCCESS
        << QList<int>{68, 100} << 1500 << -1 << -1;
    QTest::newRow("a name without .bin is sent like any other")
        << FirmwareTestImage::valid(3000) << QStringLiteral("image.dat") << QStringList() << SUCCESS
        << QList<int>{34, 68, 100} << 3000 << -1 << -1;

    QTest::newRow("wrong magic 95 14 00 00 (and a wrong hash): invalid before hashing")
        << FirmwareTestImage::withHeader(0x1495, 0xFFFFFFFF, 0, "payload") << bin << QStringList()
        << INVALID << QList<int>{} << -1 << -1 << -1;
    QTest::newRow("11 bytes") << image12.left(11) << bin << QStringList() << INVALID << QList<int>{}
                              << -1 << -1 << -1;
    QTest::newRow("empty file") << QByteArray() << bin << QStringList() << INVALID << QList<int>{}
                                << -1 << -1 << -1;
    QTest::newRow("wrong hash") << FirmwareTestImage::withHeader(5270, 0x811C9DC5, 0, "x") << bin
                                << QStringList() << INVALID_HASH << QList<int>{} << -1 << -1 << -1;

    QTest::newRow("answer 1 at piece 2 stops the upload")
        << image3072 << bin << firmwareOptions({"--firmware-error-at", "2"}) << CARD_ERROR
        << QList<int>{33} << 2048 << -1 << -1;
    QTest::newRow("answer 1 at the first piece")
        << image3072 << bin << firmwareOptions({"--firmware-error-at", "1"}) << CARD_ERROR
        << QList<int>{} << 1024 << -1 << -1;
    for (const char *answer : {"0", "2", "255"}) {
        QTest::addRow("answer %s lets the upload go on", answer)
            << image3072 << bin << firmwareOptions({"--firmware-answer", answer}) << SUCCESS
            << QList<int>{33, 66, 100} << 3072 << -1 << -1;
    }
    // Only one byte is taken per piece: the surplus answers the following pieces.
    QTest::newRow("two answer bytes per piece: the refusal is read a piece late")
        << image4096 << bin
        << firmwareOptions({"--firmware-answer-bytes", "2", "--firmware-error-at", "2"})
        << CARD_ERROR << QList<int>{25, 50} << 3072 << -1 << -1;
    QTest::newRow("a card that answers late")
        << FirmwareTestImage::valid(2048) << bin << firmwareOptions({"--firmware-delay-ms", "300"})
        << SUCCESS << QList<int>{50, 100} << 2048 << 550 << -1;
    QTest::newRow("a silent card costs 3 s per piece, then the next piece")
        << image12 << bin << firmwareOptions({"--firmware-answer-bytes", "0"}) << SUCCESS
        << QList<int>{100} << 12 << 2900 << 5000;
    QTest::newRow("a card that never reads is a silent card")
        << image12 << bin << firmwareOptions({"--firmware-no-read"}) << SUCCESS << QList<int>{100}
        << 0 << 2900 << 5000;

    QTest::newRow("no listener") << image3072 << bin << QStringList{NO_LISTENER} << NO_CONNECTION
                                 << QList<int>{} << -1 << -1 << 2500;
    QTest::newRow("the card closes the connection after piece 2")
        << image4096 << bin << firmwareOptions({"--firmware-close-after", "2"}) << LOST
        << QList<int>{25, 50} << 2048 << -1 << 2500;
    QTest::newRow("the card closes the connection instead of answering piece 1")
        << image3072 << bin
        << firmwareOptions({"--firmware-answer-bytes", "0", "--firmware-close-after", "1"}) << LOST
        << QList<int>{} << 1024 << -1 << 2500;
    QTest::newRow("the card resets the connection after piece 1")
        << image3072 << bin << firmwareOptions({"--firmware-reset-after", "1"}) << LOST
        << QList<int>{-1} << 1024 << -1 << 2500;
    QTest::newRow("the card closes the connection once the last piece is answered")
        << image3072 << bin << firmwareOptions({"--firmware-close-after", "3"}) << SUCCESS
        << QList<int>{33, 66, 100} << 3072 << -1 << -1;
}

// The wait for each answer is the upload's own: an answer that comes a second or more
// before it ends decides the outcome; one that comes a second or more after it is too
// late (the piece counts as unanswered and the upload goes on).
void tst_firmwareupload::answerWaitIsTheUploadsOwn_data() {
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    // The card refuses the only piece 1.9 s after it reached it.
    QTest::newRow("3 s wait: the refusal is in time") << 3000 << CARD_ERROR << 1800 << 2900;
    QTest::newRow("0.8 s wait: the refusal is too late") << 800 << SUCCESS << 700 << 1800;
}

void tst_firmwareupload::answerWaitIsTheUploadsOwn() {
    QFETCH(int, waitMs);
    QFETCH(QString, message);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    FirmwareCard card(firmwareOptions({"--firmware-delay-ms", "1900", "--firmware-error-at", "1"}));
    QVERIFY2(card.isReady(), qPrintable(card.error()));
    MaintenanceWindow window(*link);
    window.firmwareUpload()->setWait(waitMs);
    attachCard(window, FirmwareCard::address());
    window.show();
    const UploadRun run =
        pressUpload(window, imagePath(FirmwareTestImage::valid(1024), QStringLiteral("w.bin")));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].informativeText, message);
    QVERIFY2(run.ms >= minMs && run.ms <= maxMs, qPrintable(QString::number(run.ms)));
}

void tst_firmwareupload::upload() {
    QFETCH(QByteArray, image);
    QFETCH(QString, fileName);
    QFETCH(QStringList, cardOptions);
    QFETCH(QString, message);
    QFETCH(QList<int>, progress);
    QFETCH(int, received);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    std::unique_ptr<FirmwareCard> card;
    if (cardOptions != QStringList{NO_LISTENER}) {
        card = std::make_unique<FirmwareCard>(cardOptions);
        QVERIFY2(card->isReady(), qPrintable(card->error()));
    }
    const QString path = imagePath(image, fileName);

    MaintenanceWindow window(*link);
    attachCard(window, FirmwareCard::address());
    window.show();
    const UploadRun run = pressUpload(window, path);

    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].text, QStringLiteral("VARNEL SNMP Utility"));
    QCOMPARE(run.boxes[0].informativeText, message);
    QCOMPARE(run.boxes[0].styleSheet, QString());
    if (progress != QList<int>{-1})
        QCOMPARE(run.progress, progress);
    else if (message == SUCCESS)
        QCOMPARE(run.progress.last(), 100);
    QCOMPARE(child<QProgressBar>(&window, "uploadProgress")->value(),
             run.progress.isEmpty() ? 0 : run.progress.last());
    if (minMs >= 0)
        QVERIFY2(run.ms >= minMs, qPrintable(QString::number(run.ms)));
    if (maxMs >= 0)
        QVERIFY2(run.ms <= maxMs, qPrintable(QString::number(run.ms)));
    QVERIFY(window.isVisible());
    QVERIFY(!child<QPushButton>(&window, "rebootButton")->isEnabled());
    QVERIFY(!child<QPushButton>(&window, "factoryResetButton")->isEnabled());

    if (card) {
        QCOMPARE(card->connections(), received < 0 ? 0 : 1);
        if (received >= 0)
            QCOMPARE(card->received(), image.left(received));
    }
}

void tst_firmwareupload::editedAddressIsTheTarget() {
    FirmwareCard card;
    QVERIFY2(card.isReady(), qPrintable(card.error()));
    const QByteArray image = FirmwareTestImage::valid(2000);

    MaintenanceWindow window(*link);
    attachCard(window, QStringLiteral("192.0.2.1")); // a card the segment does not have
    window.show();
    QLineEdit *ip = child<QLineEdit>(&window, "ipEdit");
    QTest::mouseClick(child<QToolButton>(&window, "unlockIpButton"), Qt::LeftButton);
    QVERIFY(ip->isEnabled());
    ip->selectAll();
    QTest::keyClicks(ip, FirmwareCard::address());
    QCOMPARE(ip->text(), FirmwareCard::address());

    const UploadRun run = pressUpload(window, imagePath(image));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].informativeText, SUCCESS);
    QCOMPARE(card.received(), image);
}

void tst_firmwareupload::unreachableAddressWaitsForTheConnection() {
    // Inside the segment's subnet, but nobody has this address: the connection never
    // completes and the window gives up after its 3 s wait.
    MaintenanceWindow window(*link);
    attachCard(window, QStringLiteral("10.203.0.77"));
    window.show();
    const UploadRun run = pressUpload(window, imagePath(FirmwareTestImage::valid(12)));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].informativeText, NO_CONNECTION);
    QVERIFY2(run.ms >= 2900 && run.ms <= 5000, qPrintable(QString::number(run.ms)));
    QVERIFY(run.progress.isEmpty());
}

void tst_firmwareupload::addressNotDialled_data() {
    QTest::addColumn<bool>("attach");
    QTest::addColumn<QString>("typed"); // typed into the unlocked field; empty: left as is

    QTest::newRow("opened without a card: 0.0.0.0") << false << QString();
    QTest::newRow("a card whose address is 0.0.0.0") << true << QString();
    QTest::newRow("a beginning of an address") << true << QStringLiteral("10.203.0.");
    QTest::newRow("three numbers") << true << QStringLiteral("10.203.0");
    QTest::newRow("an empty field") << true << QStringLiteral("<empty>");
}

void tst_firmwareupload::addressNotDialled() {
    QFETCH(bool, attach);
    QFETCH(QString, typed);

    // 0.0.0.0 would reach this computer: a listener here must get nothing.
    QTcpServer local;
    QVERIFY(local.listen(QHostAddress::AnyIPv4, MaintenanceWindow::FIRMWARE_PORT));

    MaintenanceWindow window(*link);
    if (attach)
        attachCard(window, QStringLiteral("0.0.0.0"));
    else
        window.setCard(nullptr, cardInterface);
    window.show();
    if (!typed.isEmpty()) {
        QLineEdit *ip = child<QLineEdit>(&window, "ipEdit");
        QTest::mouseClick(child<QToolButton>(&window, "unlockIpButton"), Qt::LeftButton);
        ip->selectAll();
        QTest::keyClick(ip, Qt::Key_Backspace);
        if (typed != QLatin1String("<empty>"))
            QTest::keyClicks(ip, typed);
    }
    const UploadRun run = pressUpload(window, imagePath(FirmwareTestImage::valid(12)));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].informativeText, NO_CONNECTION);
    QVERIFY2(run.ms < 2000, qPrintable(QString::number(run.ms)));
    QVERIFY(!local.waitForNewConnection(200));
}

void tst_firmwareupload::fileChangedDuringUpload_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("received");

    // 40 pieces. The file changes while the card holds the answer to piece 1; the window
    // read the first 16 KB of the file at once, so the change shows from piece 17 on.
    QTest::newRow("a payload byte changes") << "payload" << INVALID_HASH << 40960;
    QTest::newRow("the file is cut short") << "truncate" << INVALID << 19 * 1024;
}

void tst_firmwareupload::fileChangedDuringUpload() {
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(int, received);

    // Each answer takes 50 ms: the change, made once piece 1 has reached the card, lands
    // long before the window reads piece 17.
    FirmwareCard card(firmwareOptions({"--firmware-delay-ms", "50"}));
    QVERIFY2(card.isReady(), qPrintable(card.error()));
    const QByteArray image = FirmwareTestImage::valid(40960);
    const QString path = imagePath(image);

    MaintenanceWindow window(*link);
    attachCard(window, FirmwareCard::address());
    window.show();
    bool changed = false; // read once the changer is joined
    JoiningThread changer([&card, &changed, path, change, image] {
        if (!card.waitForEvent(QStringLiteral("connection 1 piece 1 "), 20000))
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return;
        if (change == QLatin1String("payload")) {
            changed =
                file.seek(35000) && file.write(QByteArray(1, char(image.at(35000) ^ 0xFF))) == 1;
        } else {
            changed = file.resize(20000);
        }
    });
    const UploadRun run = pressUpload(window, path);
    changer.join();

    QVERIFY2(changed, qPrintable(card.events().join(QLatin1Char('\n'))));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].informativeText, message);
    QCOMPARE(card.received().size(), received);
}

void tst_firmwareupload::uploadWithoutWindow_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QStringList>("cardOptions");
    QTest::addColumn<bool>("dial"); // false: no address is given
    QTest::addColumn<FirmwareUpload::Outcome>("outcome");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<int>("received"); // -1: never connected

    const QByteArray image3072 = FirmwareTestImage::valid(3072);
    QTest::newRow("good image") << FirmwareTestImage::valid(3000) << QStringList() << true
                                << FirmwareUpload::Outcome::Done << QList<int>{34, 68, 100} << 3000;
    QTest::newRow("bad hash sends nothing")
        << FirmwareTestImage::withHeader(5270, 0x811C9DC5, 0, "x") << QStringList() << true
        << FirmwareUpload::Outcome::InvalidHash << QList<int>{} << -1;
    QTest::newRow("bad magic sends nothing")
        << FirmwareTestImage::withHeader(0x1495, 0, 0, "payload") << QStringList() << true
        << FirmwareUpload::Outcome::InvalidHeader << QList<int>{} << -1;
    QTest::newRow("card error at piece 2")
        << image3072 << firmwareOptions({"--firmware-error-at", "2"}) << true
        << FirmwareUpload::Outcome::CardError << QList<int>{33} << 2048;
    QTest::newRow("no address: checked, then nothing sent")
        << image3072 << QStringList() << false << FirmwareUpload::Outcome::NoConnection
        << QList<int>{} << -1;
}

void tst_firmwareupload::uploadWithoutWindow() {
    QFETCH(QByteArray, image);
    QFETCH(QStringList, cardOptions);
    QFETCH(bool, dial);
    QFETCH(FirmwareUpload::Outcome, outcome);
    QFETCH(QList<int>, progress);
    QFETCH(int, received);

    FirmwareCard card(cardOptions);
    QVERIFY2(card.isReady(), qPrintable(card.error()));
    FirmwareUpload upload;
    QList<int> seen;
    connect(&upload, &FirmwareUpload::progress, &upload, [&seen](int percent) { seen << percent; });
    QSignalSpy ended(&upload, &FirmwareUpload::finished);
    std::optional<QHostAddress> host;
    if (dial)
        host = QHostAddress(FirmwareCard::address());
    QVERIFY(upload.start(imagePath(image), host));
    QVERIFY(upload.isRunning());
    QVERIFY(!upload.start(imagePath(image, QStringLiteral("other.bin")), host)); // one at a time

    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().value<FirmwareUpload::Outcome>(), outcome);
    QVERIFY(!upload.isRunning());
    QCOMPARE(seen, progress);
    QCOMPARE(card.connections(), received < 0 ? 0 : 1);
    if (received >= 0)
        QCOMPARE(card.received(), image.left(received));
}

void tst_firmwareupload::uploadDoesNotBlock() {
    // 20 pieces, each answered 40 ms late: the upload takes most of a second.
    FirmwareCard card(firmwareOptions({"--firmware-delay-ms", "40"}));
    QVERIFY2(card.isReady(), qPrintable(card.error()));
    const QByteArray image = FirmwareTestImage::valid(20 * 1024);
    MaintenanceWindow window(*link);
    attachCard(window, FirmwareCard::address());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setFileNameProvider(
        [this, &image](QWidget *, const QString &, const QString &) { return imagePath(image); });
    ModalBoxWatcher watcher;
    QSignalSpy ended(window.firmwareUpload(), &FirmwareUpload::finished);
    // From before the press (a block in its handler counts) to the last piece's answer.
    LoopGap gap;
    QTest::mouseClick(child<QPushButton>(&window, "firmwareButton"), Qt::LeftButton);
    qint64 longest = -1;
    connect(window.firmwareUpload(), &FirmwareUpload::progress, &window,
            [&gap, &longest](int percent) {
                if (percent == 100)
                    longest = gap.longest();
            });
    QVERIFY(window.firmwareUpload()->isRunning());
    // A second press while the upload runs starts nothing.
    QTest::mouseClick(child<QPushButton>(&window, "firmwareButton"), Qt::LeftButton);
    QVERIFY(ended.wait(20000));
    QVERIFY(longest >= 0);

    QVERIFY(QTest::qWaitFor([&watcher] { return !watcher.boxes().isEmpty(); }, 3000));
    QCOMPARE(watcher.boxes().first().informativeText, SUCCESS);
    QVERIFY2(longest <= loopGapLimitMs(), qPrintable(QString::number(longest)));
    QVERIFY(gap.ticks() > 10);
    QCOMPARE(card.connections(), 1);
    QCOMPARE(card.received(), image);
    QCOMPARE(ended.count(), 1);
}

void tst_firmwareupload::stoppedMidUpload_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel()") << "cancel";
    QTest::newRow("window closed") << "close";
    QTest::newRow("window destroyed") << "destroy";
}

void tst_firmwareupload::stoppedMidUpload() {
    QFETCH(QString, how);

    // Each answer takes 300 ms: the upload is far from its end when it is stopped.
    FirmwareCard card(firmwareOptions({"--firmware-delay-ms", "300"}));
    QVERIFY2(card.isReady(), qPrintable(card.error()));
    const QByteArray image = FirmwareTestImage::valid(20 * 1024);
    const QString path = imagePath(image);
    ModalBoxWatcher watcher;

    if (how == QLatin1String("cancel")) {
        FirmwareUpload upload;
        QSignalSpy ended(&upload, &FirmwareUpload::finished);
        QVERIFY(upload.start(path, QHostAddress(FirmwareCard::address())));
        QVERIFY(card.waitForEvent(QStringLiteral("connection 1 piece 2 "), 10000));
        upload.cancel();
        QVERIFY(!upload.isRunning());
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().value<FirmwareUpload::Outcome>(),
                 FirmwareUpload::Outcome::Cancelled);
        QTest::qWait(500);
        QCOMPARE(ended.count(), 1); // nothing from the stopped worker later
    } else {
        auto window = std::make_unique<MaintenanceWindow>(*link);
        attachCard(*window, FirmwareCard::address());
        window->show();
        window->setFileNameProvider(
            [path](QWidget *, const QString &, const QString &) { return path; });
        QTest::mouseClick(child<QPushButton>(window.get(), "firmwareButton"), Qt::LeftButton);
        QVERIFY(card.waitForEvent(QStringLiteral("connection 1 piece 2 "), 10000));
        if (how == QLatin1String("close")) {
            window->close();
            QVERIFY(!window->firmwareUpload()->isRunning());
        } else {
            window.reset();
        }
        QTest::qWait(500);
        QVERIFY(watcher.boxes().isEmpty());
    }
    // The card saw the connection end before the image was through.
    QVERIFY(card.received().size() < image.size());
    QCOMPARE(card.connections(), 1);
}

QTEST_MAIN(tst_firmwareupload)
#include "tst_firmwareupload.moc"
