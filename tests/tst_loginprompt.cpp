// The prompt for a protected card's user and password: the line that names the card
// (shown as plain text, whatever the card's serial holds) above the prompt's own rows,
// and what the answers give.

#include "loginprompt.h"
#include "planlogindialog.h"
#include "uilanguage.h"

#include "cardrecord.h"

#include <QtTest>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

// Runs `answer` on the prompt once it is up.
class PromptAnswerer : public QObject {
public:
    // The answerer polls every 20 ms instead of acting directly because LoginPrompt::ask does not
    // return until its prompt closes. The timer's ticks run inside that modal loop. The answered
    // flag limits the callback to one run, although the timer keeps firing until the answerer is
    // destroyed.
    explicit PromptAnswerer(std::function<void(QDialog *)> answer) : m_answer(std::move(answer)) {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *prompt = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Ticks are skipped until the prompt is actually up, and after the one answer. This
            // also covers the case where the active modal widget is not a QDialog.
            if (prompt == nullptr || !prompt->isVisible() || answered)
                return;
            answered = true;
            m_answer(prompt);
        });
        timer.start(20);
    }
    // Tests read this after the call returns, to prove the callback ran. A prompt that never
    // appeared leaves it false, and the test fails.
    bool answered = false;

private:
    std::function<void(QDialog *)> m_answer;
    QTimer timer;
};

} // namespace

// Each test builds its own card record and parent window. Prompts are answered from inside their
// modal loop by a PromptAnswerer.
class tst_loginprompt : public QObject {
    Q_OBJECT

private:
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void cardLine_data();
    void cardLine();
    void answers_data();
    void answers();
    void noBandUnderTheButtons_data();
    void noBandUnderTheButtons();
};

void tst_loginprompt::initTestCase() {
    // The C locale is installed so the expected texts below are the program's own Portuguese
    // strings.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
}

void tst_loginprompt::cardLine_data() {
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("line");

    // The MAC and IP that follow the serial part in the card line. The 0xC0A8000A set below is
    // 192.168.0.10.
    const QString rest = QString::fromUtf8(" · 02:5A:C3:90:00:0A · 192.168.0.10");
    QTest::newRow("plain") << QByteArray("SN-A") << QStringLiteral("Placa SN-A") + rest;
    QTest::newRow("no serial") << QByteArray()
                               << QString::fromUtf8("Placa (sem número de série)") + rest;
    QTest::newRow("a link") << QByteArray("<a href=x>y</a>")
                            << QStringLiteral("Placa <a href=x>y</a>") + rest;
    QTest::newRow("an image") << QByteArray("<img src=/dev/zero>")
                              << QStringLiteral("Placa <img src=/dev/zero>") + rest;
    QTest::newRow("bold") << QByteArray("<b>SN</b>") << QStringLiteral("Placa <b>SN</b>") + rest;
    // The carriage return and the line feed each become one blank, so "SN\r\nX" shows as "SN  X".
    QTest::newRow("a line break") << QByteArray("SN\r\nX") << QStringLiteral("Placa SN  X") + rest;
    QTest::newRow("the longest serial")
        << QByteArray(31, 'W') << QStringLiteral("Placa ") + QString(31, QLatin1Char('W')) + rest;
}

void tst_loginprompt::cardLine() {
    QFETCH(QByteArray, serial);
    QFETCH(QString, line);

    CardRecord card;
    card.setSerialNumber(serial);
    card.setMac({0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A});
    card.setIp(0xC0A8000A);
    card.setPasswordProtected(true);
    QWidget window;

    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // Stays -1 if the label is not found, so the row check fails instead of matching by chance.
    int row = -1;
    // Starts as "?" so that the empty-title check can only pass if the answerer really read the
    // title.
    QString title = QStringLiteral("?");
    PromptAnswerer answerer([&](QDialog *prompt) {
        const auto *label = prompt->findChild<QLabel *>(QStringLiteral("loginCard"));
        if (label != nullptr) {
            shown = label->text();
            format = label->textFormat();
            QFormLayout::ItemRole role;
            // Reads the label's row from the prompt's form layout. Row 0 puts it above every other
            // row.
            static_cast<QFormLayout *>(prompt->layout())
                ->getWidgetPosition(const_cast<QLabel *>(label), &row, &role);
        }
        title = prompt->windowTitle();
        prompt->reject();
    });
    // Rejecting the prompt from the answerer must make ask report Cancelled.
    QCOMPARE(LoginPrompt::ask(card, &window), LoginPrompt::Login::Cancelled);
    QVERIFY(answerer.answered);
    QCOMPARE(shown, line);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(row, 0);           // above "Digite a senha"
    QCOMPARE(title, QString()); // the prompt still has no title of its own
}

void tst_loginprompt::answers_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("login");

    // Only an exact match of both user and password, case included, gives Matches. "S3cret" and
    // "Admin" each differ from the stored values in the case of one letter.
    QTest::newRow("matching") << "admin"
                              << "s3cret" << true << int(LoginPrompt::Login::Matches);
    QTest::newRow("wrong password") << "admin"
                                    << "S3cret" << true << int(LoginPrompt::Login::DoesNotMatch);
    QTest::newRow("wrong user") << "Admin"
                                << "s3cret" << true << int(LoginPrompt::Login::DoesNotMatch);
    QTest::newRow("cancelled") << "admin"
                               << "s3cret" << false << int(LoginPrompt::Login::Cancelled);
}

void tst_loginprompt::answers() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accept);
    QFETCH(int, login);

    CardRecord card;
    card.setSerialNumber("SN-A");
    // setUser and setPassword report whether the value was taken. The test stops here rather than
    // run against a card without credentials.
    QVERIFY(card.setUser("admin"));
    QVERIFY(card.setPassword("s3cret"));
    card.setPasswordProtected(true);
    QWidget window;
    PromptAnswerer answerer([&](QDialog *prompt) {
        // Both fields are filled key by key, as a user would type them. A cancelled row types too,
        // so Cancelled is shown to win over correct credentials.
        QTest::keyClicks(prompt->findChild<QLineEdit *>(QStringLiteral("loginUser")), user);
        QTest::keyClicks(prompt->findChild<QLineEdit *>(QStringLiteral("loginPassword")), password);
        if (accept)
            prompt->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        else
            prompt->reject();
    });
    // Compared as int because the data column carries the enum as int.
    QCOMPARE(int(LoginPrompt::ask(card, &window)), login);
}

namespace {

// What lies between the prompt's buttons and its lower edge, beyond its layout's margin.
int bandUnderButtons(QDialog *prompt) {
    const auto *buttons = prompt->findChild<QDialogButtonBox *>();
    if (buttons == nullptr)
        return -1;
    // QRect::bottom() is the last pixel row, so bottom() + 1 is the first row below the buttons.
    // For example, height 120, bottom 108 and margin 11 give 120 - 109 - 11 = 0, meaning no extra
    // space.
    return prompt->height() - buttons->geometry().bottom() - 1 -
           prompt->layout()->contentsMargins().bottom();
}

} // namespace

void tst_loginprompt::noBandUnderTheButtons_data() {
    QTest::addColumn<int>("cards");      // named by the plan's prompt; 0: the card's own prompt
    QTest::addColumn<int>("fontPixels"); // the program's font (0: as it is)

    QTest::newRow("the card's prompt") << 0 << 0;
    QTest::newRow("the card's prompt, a small font") << 0 << 9;
    QTest::newRow("the plan's prompt, one card") << 1 << 0;
    QTest::newRow("the plan's prompt, one card, a small font") << 1 << 9;
    QTest::newRow("the plan's prompt, four cards") << 4 << 0;
}

void tst_loginprompt::noBandUnderTheButtons() {
    QFETCH(int, cards);
    QFETCH(int, fontPixels);
    // The original font is saved before any change, so the guard below restores it even when a
    // check returns early.
    const QFont font = QApplication::font();
    if (fontPixels > 0) {
        QFont small = font;
        small.setPixelSize(fontPixels);
        QApplication::setFont(small);
    }
    const auto restore = qScopeGuard([&font] { QApplication::setFont(font); });
    QWidget window;
    int band = -1;
    // The card's prompt is modal and is measured from inside its own loop. The plan's prompt is
    // shown non-modally and measured once exposed.
    if (cards == 0) {
        CardRecord card;
        card.setSerialNumber("SN-A");
        card.setPasswordProtected(true);
        PromptAnswerer answerer([&](QDialog *prompt) {
            band = bandUnderButtons(prompt);
            prompt->reject();
        });
        LoginPrompt::ask(card, &window);
        QVERIFY(answerer.answered);
    } else {
        QStringList names;
        // For example, n = 1 gives "SN-1, MAC 02:5A:C3:90:00:01".
        for (int n = 1; n <= cards; ++n)
            names << QStringLiteral("SN-%1, MAC 02:5A:C3:90:00:0%1").arg(n);
        PlanLoginDialog prompt(QStringLiteral("tecnico"), names, &window);
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        band = bandUnderButtons(&prompt);
    }
    // -1 from a missing button box fails here as well as any positive band.
    QCOMPARE(band, 0);
}

QTEST_MAIN(tst_loginprompt)
#include "tst_loginprompt.moc"
