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
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

const QString SUCCESS = QStringLiteral("Firmware atualizado com sucesso");
const QString INVALID = QStringLiteral("Arquivo de firmware invalido");
const QString INVALID_HASH = QStringLiteral("Arquivo de firmware invalido hash");
const QString CARD_ERROR = QStringLiteral("Erro interno ao atualizar firmware");
const QString NO_CONNECTION =
    QString::fromUtf8("Impossível se conectar ao dispositivo, verifique o endereço");
const QString LOST = QString::fromUtf8("Conexão perdida durante a atualização do firmware");
const QString NO_LISTENER = QStringLiteral("no listener");
const QString NO_ANSWER = QString::fromUtf8("A placa não confirmou o recebimento do firmware");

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
    void answersAndDeadline_data();
    void answersAndDeadline();
    void floodOfAnswers_data();
    void floodOfAnswers();
    void warnedAddress_data();
    void warnedAddress();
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
    // Every piece must be answered: the last one unanswered after its wait and one more
    // is no success.
    QTest::newRow("a silent card: its piece waited for twice, then no answer")
        << image12 << bin << firmwareOptions({"--firmware-answer-bytes", "0"}) << NO_ANSWER
        << QList<int>{100} << 12 << 5900 << 8000;
    QTest::newRow("a card that never reads is a silent card")
        << image12 << bin << firmwareOptions({"--firmware-no-read"}) << NO_ANSWER << QList<int>{100}
        << 0 << 5900 << 8000;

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
    // Too late for the piece's wait and for the one more wait at the end: unanswered.
    QTest::newRow("0.8 s wait: the refusal is too late") << 800 << NO_ANSWER << 1500 << 1800;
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

// Each piece must be answered, and the whole upload has a deadline that grows with the
// image: a card that stays silent, or one that answers each piece too slowly, does not
// make an upload that never ends or ends as a success. An image given as bytes is
// checked and sent as it is.
void tst_firmwareupload::answersAndDeadline_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("asBytes"); // given as bytes, not as a file
    QTest::addColumn<QStringList>("cardOptions");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("perPieceMs"); // the deadline: 0 ms and this for each piece
    QTest::addColumn<FirmwareUpload::Outcome>("outcome");
    QTest::addColumn<int>("received"); // bytes the card got; -2: some, not all; -1: none

    const QByteArray image5 = FirmwareTestImage::valid(5 * 1024, 0, 5);
    const int noDeadline = FirmwareUpload::DEADLINE_MS_PER_PIECE * 1000;
    QTest::newRow("silent on three pieces: no answer, the rest not sent")
        << image5 << false << firmwareOptions({"--firmware-answer-bytes", "0"}) << 300 << noDeadline
        << FirmwareUpload::Outcome::NoAnswer << 3 * 1024;
    QTest::newRow("answers far later than the wait: three owed, no answer")
        << image5 << false << firmwareOptions({"--firmware-delay-ms", "1000"}) << 150 << noDeadline
        << FirmwareUpload::Outcome::NoAnswer << 3 * 1024;
    QTest::newRow("each answer in time, the whole too slow: past the deadline")
        << FirmwareTestImage::valid(20 * 1024) << false
        << firmwareOptions({"--firmware-delay-ms", "150"}) << 3000 << 40
        << FirmwareUpload::Outcome::TooSlow << -2;
    QTest::newRow("within the deadline")
        << image5 << false << firmwareOptions({"--firmware-delay-ms", "20"}) << 3000 << 200
        << FirmwareUpload::Outcome::Done << 5 * 1024;
    QTest::newRow("as bytes: sent as they are")
        << image5 << true << QStringList() << 3000 << noDeadline << FirmwareUpload::Outcome::Done
        << 5 * 1024;
    QTest::newRow("as bytes that fail the check: nothing sent")
        << FirmwareTestImage::withHeader(5270, 0x811C9DC5, 0, "x") << true << QStringList() << 3000
        << noDeadline << FirmwareUpload::Outcome::InvalidHash << -1;
}

void tst_firmwareupload::answersAndDeadline() {
    QFETCH(QByteArray, image);
    QFETCH(bool, asBytes);
    QFETCH(QStringList, cardOptions);
    QFETCH(int, waitMs);
    QFETCH(int, perPieceMs);
    QFETCH(FirmwareUpload::Outcome, outcome);
    QFETCH(int, received);

    FirmwareCard card(cardOptions);
    QVERIFY2(card.isReady(), qPrintable(card.error()));
    FirmwareUpload upload;
    upload.setWait(waitMs);
    upload.setDeadline(0, perPieceMs);
    QSignalSpy ended(&upload, &FirmwareUpload::finished);
    const QHostAddress host(FirmwareCard::address());
    QVERIFY(asBytes ? upload.start(image, host) : upload.start(imagePath(image), host));
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.first().first().value<FirmwareUpload::Outcome>(), outcome);
    QCOMPARE(card.connections(), received == -1 ? 0 : 1);
    if (received >= 0)
        QCOMPARE(card.received(), image.left(received));
    if (received == -2)
        QVERIFY(card.received().size() < image.size());
}

namespace {

// A firmware service on this namespace's loopback that answers with zeros without end
// (until it goes, or 30 s), reading and dropping what it is sent, or (`reads` false)
// reading nothing, so that the upload waits to write.
class FloodingPeer {
public:
    explicit FloodingPeer(bool reads) : m_reads(reads) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::make_unique<JoiningThread>([this] { flood(); });
    }
    ~FloodingPeer() {
        m_stop = true;
        m_thread.reset();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    qint64 sent() const { return m_sent; }

private:
    void flood() {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) <= 0)
            return;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        static const char zeros[65536] = {};
        char sink[65536];
        QElapsedTimer clock;
        clock.start();
        while (!m_stop && clock.elapsed() < 30000) {
            const ssize_t n = ::send(connection, zeros, sizeof zeros, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                m_sent += n;
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                break;
            while (m_reads && ::recv(connection, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
            pollfd ready{connection, POLLOUT, 0};
            ::poll(&ready, 1, 10);
        }
        ::close(connection);
    }

    bool m_reads = true;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::unique_ptr<JoiningThread> m_thread;
};

} // namespace

// A card that sends answer bytes without end: each call reads a bounded share, so the
// upload takes one answer for each piece and ends, and a stop ends it at once (a reader
// that read for as long as bytes came never returned, nor saw the stop).
void tst_firmwareupload::floodOfAnswers_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("the upload still ends") << false;
    QTest::newRow("cancel() while the answers flood") << true;
}

void tst_firmwareupload::floodOfAnswers() {
    QFETCH(bool, cancel);
    FirmwareUpload upload;
    QSignalSpy ended(&upload, &FirmwareUpload::finished);
    // Made after the upload, so gone first: a worker that never stops would still end.
    FloodingPeer peer(!cancel);
    QVERIFY(peer.port() != 0);
    // Too large for the kernel's buffers: a peer that reads nothing holds the upload.
    const QByteArray image = FirmwareTestImage::valid(cancel ? 16 * 1024 * 1024 : 64 * 1024);
    QVERIFY(upload.start(image, QHostAddress(QHostAddress::LocalHost), peer.port()));
    if (cancel) {
        QVERIFY(QTest::qWaitFor([&peer] { return peer.sent() > 4 * 1024 * 1024; }, 10000));
        upload.cancel();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().value<FirmwareUpload::Outcome>(),
                 FirmwareUpload::Outcome::Cancelled);
        return;
    }
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.first().first().value<FirmwareUpload::Outcome>(), FirmwareUpload::Outcome::Done);
}

// The address comes from the card: a loopback address is never dialled, this computer's
// address or one outside the networks of the card's interface only after Sim to the
// site warning's words.
void tst_firmwareupload::warnedAddress_data() {
    QTest::addColumn<QString>("address");  // CARD: the simulated card's
    QTest::addColumn<QString>("networks"); // of the card's interface: own, elsewhere
    QTest::addColumn<QString>("answer");   // to the question; empty: OK
    QTest::addColumn<QString>("said");     // the warning's informative text, its end
    QTest::addColumn<bool>("sent");

    const QString thisComputer =
        QString::fromUtf8("\nEste endereço leva a este computador: o firmware não é enviado.");
    const QString question = QString::fromUtf8("\nEnviar o firmware a este endereço assim mesmo?");
    QTest::newRow("127.0.0.1: never dialled")
        << "127.0.0.1"
        << "elsewhere"
        << ""
        << QString::fromUtf8("Atenção: o endereço IP 127.0.0.1 é deste computador.") + thisComputer
        << false;
    QTest::newRow("this computer's address: Não sends nothing")
        << "CARD"
        << "own" << QString::fromUtf8("Não") << QString::fromUtf8(" é deste computador.") + question
        << false;
    QTest::newRow("this computer's address: Sim sends")
        << "CARD"
        << "own"
        << "Sim" << QString::fromUtf8(" é deste computador.") + question << true;
    QTest::newRow("outside the interface's networks: Não sends nothing")
        << "CARD"
        << "elsewhere" << QString::fromUtf8("Não") << QString::fromUtf8("desta rede.") + question
        << false;
    QTest::newRow("outside the interface's networks: Sim sends")
        << "CARD"
        << "elsewhere"
        << "Sim" << QString::fromUtf8("desta rede.") + question << true;
}

void tst_firmwareupload::warnedAddress() {
    QFETCH(QString, address);
    QFETCH(QString, networks);
    QFETCH(QString, answer);
    QFETCH(QString, said);
    QFETCH(bool, sent);
    if (address == QLatin1String("CARD"))
        address = FirmwareCard::address();

    FirmwareCard card;
    QVERIFY2(card.isReady(), qPrintable(card.error()));
    QTcpServer local; // a listener of this computer's that must get nothing
    QVERIFY(local.listen(QHostAddress::LocalHost, MaintenanceWindow::FIRMWARE_PORT));
    const QByteArray image = FirmwareTestImage::valid(2000);
    MaintenanceWindow window(*link);
    const quint32 value = CardRecord::parseIpv4(address).value_or(0);
    window.setNetworksSource([networks, value] {
        HostNetworks site;
        site.add(QStringLiteral("seg0"), networks == QLatin1String("own")
                                             ? Ipv4Network{value, 24}
                                             : Ipv4Network{0xC0000201u, 24}); // 192.0.2.1/24
        return site;
    });
    CardRecord record;
    record.setMac({0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A});
    record.setIp(value);
    window.setCard(&record, QStringLiteral("seg0"));
    window.show();
    window.setFileNameProvider(
        [this, &image](QWidget *, const QString &, const QString &) { return imagePath(image); });
    QStringList warnings; // the warning boxes' texts
    QStringList outcomes; // the upload's box
    QTimer answering;
    connect(&answering, &QTimer::timeout, &window, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        const bool warning = box->objectName() == QLatin1String("uploadWarning");
        (warning ? warnings : outcomes) << box->informativeText();
        for (QAbstractButton *button : box->buttons()) {
            if (!warning || answer.isEmpty() || button->text() == answer) {
                button->click();
                return;
            }
        }
    });
    answering.start(20);
    QSignalSpy ended(window.firmwareUpload(), &FirmwareUpload::finished);
    QTest::mouseClick(child<QPushButton>(&window, "firmwareButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(warnings.size(), 1, 5000);
    QVERIFY2(warnings.first().endsWith(said), qPrintable(warnings.first()));
    if (sent) {
        QVERIFY(ended.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(outcomes, QStringList{SUCCESS}, 5000);
        QCOMPARE(card.received(), image);
        return;
    }
    QTest::qWait(500);
    QVERIFY(!window.firmwareUpload()->isRunning());
    QCOMPARE(ended.count(), 0);
    QVERIFY(outcomes.isEmpty());
    QCOMPARE(card.connections(), 0);
    QVERIFY(!local.hasPendingConnections());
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
