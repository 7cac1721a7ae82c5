// A card's web page from the main window: the browser is asked for "http://" and the
// card's address; when no browser could be started, a message says so and shows the
// address as selectable text; with no card, the user is asked to pick one.
// The browser is never started: the tests' own handler takes the "http" requests.

#include "sitewarnings.h"
#include "uilanguage.h"
#include "webpageopener.h"

#include <QtTest>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>

#include <memory>

namespace {

class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// What a modal message box showed, answered as a user would.
struct ShownBox {
    QString text;
    QString informativeText;
    bool plain = false;      // both texts in Qt::PlainText
    bool selectable = false; // the informative text can be selected and copied
};

class BoxAnswerer : public QObject {
public:
    // A box with OK gets it; a question gets the button whose text is `answer`.
    explicit BoxAnswerer(const QString &answer = QString()) {
        connect(&timer, &QTimer::timeout, this, [this, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            ShownBox seen{box->text(), box->informativeText()};
            const QLabel *label = box->findChild<QLabel *>(
                QStringLiteral("qt_msgbox_informativelabel"), Qt::FindDirectChildrenOnly);
            seen.plain = box->textFormat() == Qt::PlainText && label != nullptr &&
                         label->textFormat() == Qt::PlainText;
            seen.selectable = label != nullptr &&
                              label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse) &&
                              label->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard);
            boxes << seen;
            if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
                ok->click();
                return;
            }
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer) {
                    button->click();
                    return;
                }
            }
            if (QPushButton *fallback = box->defaultButton()) // a question not expected
                fallback->click();
        });
        timer.start(20);
    }
    QList<ShownBox> boxes;

private:
    QTimer timer;
};

std::uint32_t value(int a, int b, int c, int d) {
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 |
           std::uint32_t(d);
}

} // namespace

class tst_webpageopener : public QObject {
    Q_OBJECT

private:
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void cleanup();
    void open_data();
    void open();
};

void tst_webpageopener::initTestCase() {
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
}

void tst_webpageopener::cleanup() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void tst_webpageopener::open_data() {
    QTest::addColumn<QString>("handler"); // the slot that takes "http" (none: no handler)
    QTest::addColumn<bool>("withCard");
    QTest::addColumn<quint32>("ip");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("message");     // the informative text (none: no message)
    QTest::addColumn<QList<int>>("warnings"); // the card's site warnings (SiteWarning::Kind)
    QTest::addColumn<QString>("answer");      // to the question, when there is one

    const QString noBrowser = QString::fromUtf8(
        "Não foi possível abrir um navegador. Copie o endereço da página da placa e abra-o em "
        "um navegador:\n");
    QTest::newRow("a browser starts")
        << "open" << true << value(192, 168, 0, 10) << true << "" << QList<int>() << QString();
    // 0.0.0.0 and the loopback network lead to this computer: never opened, not asked.
    const QString thisComputer = QString::fromUtf8(
        "\nEste endereço leva a este computador: a página da placa não é aberta.");
    QTest::newRow("card without an address (0.0.0.0): never opened")
        << "open" << true << value(0, 0, 0, 0) << false
        << QString::fromUtf8("Atenção: a placa ainda não tem endereço IP.") + thisComputer
        << QList<int>{SiteWarning::NoAddress} << QString();
    QTest::newRow("127.0.0.1, with its warnings: never opened")
        << "open" << true << value(127, 0, 0, 1) << false
        << QString::fromUtf8("Atenção: o endereço IP 127.0.0.1 é deste computador.") + thisComputer
        << QList<int>{SiteWarning::ComputerAddress} << QString();
    QTest::newRow("127.0.0.2, no warning given: never opened")
        << "open" << true << value(127, 0, 0, 2) << false
        << QString::fromUtf8("Atenção: o endereço IP 127.0.0.2 é deste computador.") + thisComputer
        << QList<int>() << QString();
    // This computer's address, or outside its networks: the warning, then Sim or Não.
    const QString ownAddress =
        QString::fromUtf8("Atenção: o endereço IP 192.168.0.5 é deste computador.\n"
                          "Abrir a página da placa assim mesmo?");
    QTest::newRow("this computer's address: Sim opens")
        << "open" << true << value(192, 168, 0, 5) << true << ownAddress
        << QList<int>{SiteWarning::ComputerAddress} << QStringLiteral("Sim");
    QTest::newRow("this computer's address: Não opens nothing")
        << "open" << true << value(192, 168, 0, 5) << false << ownAddress
        << QList<int>{SiteWarning::ComputerAddress} << QString::fromUtf8("Não");
    const QString outside = QString::fromUtf8(
        "Atenção: o endereço IP 172.16.0.9 está fora da rede deste computador em eth9 "
        "(10.0.0.0/24); a página da placa pode não abrir. Use CONFIGURAR para dar a ela um "
        "endereço desta rede.\nAbrir a página da placa assim mesmo?");
    QTest::newRow("outside the networks: Sim opens")
        << "open" << true << value(172, 16, 0, 9) << true << outside
        << QList<int>{SiteWarning::OutsideNetwork} << QStringLiteral("Sim");
    QTest::newRow("outside the networks: Não opens nothing")
        << "open" << true << value(172, 16, 0, 9) << false << outside
        << QList<int>{SiteWarning::OutsideNetwork} << QString::fromUtf8("Não");
    QTest::newRow("an address another card has: opened, not asked")
        << "open" << true << value(192, 168, 0, 10) << true << ""
        << QList<int>{SiteWarning::AddressConflict} << QString();
    // A handler whose slot cannot be called: the request fails as when no browser is
    // there, and nothing is started.
    QTest::newRow("no browser starts")
        << "noSuchSlot" << true << value(192, 168, 0, 10) << false
        << noBrowser + QStringLiteral("http://192.168.0.10") << QList<int>() << QString();
    QTest::newRow("no browser starts, another address")
        << "noSuchSlot" << true << value(10, 1, 200, 3) << false
        << noBrowser + QStringLiteral("http://10.1.200.3") << QList<int>() << QString();
    // The offscreen platform has no browser to start.
    QTest::newRow("no handler, no browser on the platform")
        << "" << true << value(172, 16, 0, 9) << false
        << noBrowser + QStringLiteral("http://172.16.0.9") << QList<int>() << QString();
    QTest::newRow("no card") << "open" << false << value(192, 168, 0, 10) << false
                             << QString::fromUtf8("Selecione um item válido") << QList<int>()
                             << QString();
}

void tst_webpageopener::open() {
    QFETCH(QString, handler);
    QFETCH(bool, withCard);
    QFETCH(quint32, ip);
    QFETCH(bool, started);
    QFETCH(QString, message);
    QFETCH(QList<int>, warnings);
    QFETCH(QString, answer);

    if (handler.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only the offscreen platform is sure to have no browser");
    UrlRecorder recorder;
    if (!handler.isEmpty())
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder,
                                        handler.toLatin1().constData());
    FoundCard card;
    if (withCard) {
        card.record = std::make_shared<CardRecord>();
        card.record->setSerialNumber("SN-A");
        card.record->setIp(ip);
    }
    QLabel spinnerLabel;
    spinnerLabel.show();
    WebPageOpener opener(&spinnerLabel);
    BoxAnswerer answerer(answer);
    QVector<SiteWarning> cardWarnings;
    for (int kind : warnings) {
        SiteWarning warning;
        warning.kind = SiteWarning::Kind(kind);
        warning.others = QStringList{QStringLiteral("SN-B, MAC 02:00:00:00:00:0B")};
        warning.interfaceName = QStringLiteral("eth9");
        warning.networks = QStringLiteral("10.0.0.0/24");
        cardWarnings << warning;
    }

    QCOMPARE(opener.open(card, cardWarnings), started);
    // The spinner turns while the browser starts, and not when nothing is starting.
    const bool turning = spinnerLabel.isVisible() && spinnerLabel.movie() != nullptr &&
                         spinnerLabel.movie()->state() == QMovie::Running;
    QCOMPARE(turning, started);
    if (started)
        QCOMPARE(recorder.urls,
                 QList<QUrl>{QUrl(QStringLiteral("http://") + CardRecord::ipv4ToText(ip))});
    else
        QVERIFY(recorder.urls.isEmpty());
    if (message.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(answerer.boxes.size(), 0);
        return;
    }
    QCOMPARE(answerer.boxes.size(), 1);
    const ShownBox box = answerer.boxes.first();
    QCOMPARE(box.text, QStringLiteral("VARNEL SNMP Utility"));
    QCOMPARE(box.informativeText, message);
    QVERIFY(box.plain);
    // The address can be copied from the message that no browser started.
    if (message.contains(QLatin1String("http://")))
        QVERIFY(box.selectable);
}

QTEST_MAIN(tst_webpageopener)
#include "tst_webpageopener.moc"
