// The network settings dialog without the network: its form and layout, what the
// address fields let a user type and what counts as a whole address, the radio-button
// rules, the filling from a card's record, the spinner, closing, and the attached copy
// of the record.
// No test here attaches a card and presses "Aplicar" (that would send): those are in
// tst_settingsdialog_apply, on a simulated segment.

#include "cardlink.h"
#include "ipv4validator.h"
#include "settingsdialog.h"
#include "settingsrules.h"
#include "uilanguage.h"

#include "warningrecorder.h"
#include "widgetchild.h"

#include <QtTest>

#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>

namespace {

// Shorthands that look up a named line edit or radio button through child<>, so each test names a
// widget by its object name alone.
QLineEdit *edit(QWidget *w, const char *name) {
    return child<QLineEdit>(w, name);
}
QRadioButton *radio(QWidget *w, const char *name) {
    return child<QRadioButton>(w, name);
}

// The three address fields in ip, mask, gateway order; loadSettings depends on this order when it
// compares each field with the matching entry of its addresses column.
const char *const ADDRESS_FIELDS[] = {"ipEdit", "maskEdit", "gatewayEdit"};
// The user field and both password fields. Only these fields are enabled or disabled by the
// protection buttons.
const char *const CREDENTIAL_FIELDS[] = {"userEdit", "passwordEdit", "passwordRepeatEdit"};

// Types into a field key by key, as a user does, so that the validator decides.
QString typed(QLineEdit *field, const QString &keys) {
    // Clearing first makes each call start from an empty field, so one field can be typed into
    // several times; the text returned is what the validator and maxLength let through.
    field->clear();
    QTest::keyClicks(field, keys);
    return field->text();
}

// The text a widget shows on screen; empty when it shows none (or hides it, as a
// password field does).
QString shownText(const QWidget *widget) {
    // The casts are tried in turn. Radio and push buttons both fall to the QAbstractButton branch,
    // and a group box reaches its own branch only because it is none of the earlier kinds.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->echoMode() == QLineEdit::Normal ? field->text() : QString();
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    // Any other widget, the banner's graphics view among them, counts as showing no text.
    return QString();
}

// The width that the widget's style leaves for its text.
int textRoom(const QWidget *widget) {
    // Each branch fills an option as the widget itself would and asks the style for the contents
    // rectangle it paints text into, so the width follows the current style and font.
    QStyle *style = widget->style();
    // Radio buttons are tested before push buttons because they use a different sub-element, whose
    // contents rectangle leaves out the indicator.
    if (const auto *radio = qobject_cast<const QRadioButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        return style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    }
    if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    }
    if (const auto *field = qobject_cast<const QLineEdit *>(widget)) {
        QStyleOptionFrame option;
        option.initFrom(field);
        // initFrom leaves lineWidth at its default, so the frame width is looked up here before
        // the contents rectangle is asked for.
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        const QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &option, field);
        const int lineEditMargin = 2; // QLineEdit keeps this much free on each side of the text
        // Example: a 100-pixel contents rectangle with no text margins leaves 100 - 2 * 2 = 96
        // pixels for the text.
        return contents.marginsRemoved(field->textMargins()).width() - 2 * lineEditMargin;
    }
    // A label's contentsRect already leaves out its frame, so only its margin is taken off, once
    // on each side.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->contentsRect().width() - 2 * label->margin();
    // Other widgets are measured by their contents rectangle alone.
    return widget->contentsRect().width();
}

// A tooltip as the user reads it (a tooltip that looks like markup is rendered).
QString tooltipText(const QWidget *widget) {
    const QString tip = widget->toolTip();
    // Plain tooltips come back as they are. Only text that Qt::mightBeRichText takes for markup is
    // rendered through QTextDocument, so a test compares what is read on screen rather than the
    // tags.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// A record or a plan row from "key=value" pairs separated by '|': dhcp, ip, mask,
// gateway, protection, user, password (dhcp and protection "true" or "false").
QMap<QString, QString> pairs(const QString &text) {
    QMap<QString, QString> map;
    for (const QString &pair : text.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        map.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return map;
}

// Builds a SettingsChange that sets only the keys the text names and leaves every other member as
// SettingsChange default-constructs it, so a plan row states only what it changes.
SettingsChange changeOf(const QString &text) {
    const QMap<QString, QString> map = pairs(text);
    SettingsChange change;
    // Only the exact word "true" counts as true; "TRUE", "1" or any other word gives false.
    const auto flag = [](const QString &word) { return word == QLatin1String("true"); };
    if (map.contains(QStringLiteral("dhcp")))
        change.dhcp = flag(map.value(QStringLiteral("dhcp")));
    if (map.contains(QStringLiteral("protection")))
        change.protection = flag(map.value(QStringLiteral("protection")));
    // A table of pointers to the optional text members lets one loop copy all five text keys. A
    // key that is present with an empty value still sets its member, to an empty string.
    const std::pair<const char *, std::optional<QString> SettingsChange::*> texts[] = {
        {"ip", &SettingsChange::ip},
        {"mask", &SettingsChange::mask},
        {"gateway", &SettingsChange::gateway},
        {"user", &SettingsChange::user},
        {"password", &SettingsChange::password}};
    for (const auto &text : texts) {
        if (map.contains(QLatin1String(text.first)))
            change.*text.second = map.value(QLatin1String(text.first));
    }
    return change;
}

std::uint32_t value(int a, int b, int c, int d) {
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 |
           std::uint32_t(d);
}

} // namespace

// Each test function builds its own SettingsDialog on the member link, so no widget state passes
// from one test to the next. The data functions build throwaway dialogs of their own just to read
// names.
class tst_settingsdialog_form : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = std::make_unique<CardLink>();
    // No test here assigns it, so setCard always receives an empty interface; cleanup clears it
    // all the same.
    QString cardInterface;
    // Keeps what UiLanguage::install returns for the life of the test object, rather than only
    // until initTestCase returns.
    UiLanguage::Installed language;

private slots:
    // initTestCase runs once before the first test, and cleanup runs after each test function.
    void initTestCase();
    void cleanup();

    // Each test with a _data partner runs once per row that partner adds, and reads the row
    // through QFETCH.
    void form_data();
    void form();
    void textsFit_data();
    void textsFit();
    void nothingOverlaps();
    void windowSettings();
    void stackingOrder();
    void tabOrder();
    void slotsAreConnectedByName();

    void wholeTextCheck_data();
    void wholeTextCheck();
    void validatorStates_data();
    void validatorStates();
    void typingIntoAddressFields_data();
    void typingIntoAddressFields();
    void validatorIsSharedAndOwned();
    void fieldLengths();

    void radioRules();
    void loadSettings_data();
    void loadSettings();

    void planMarks_data();
    void planMarks();
    void cardLine_data();
    void cardLine();
    void cardLongSerialLine();
    void cardLineInLargeFont();
    void cancelAndCloseFinishRejected();
    void attachedRecordIsOwnCopy();
    void spinnerShowsAndHides();
};

void tst_settingsdialog_form::initTestCase() {
    // Turns off debug output from every logging category, so the log holds only results and
    // warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The texts in the program's own language for this machine's C locale.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    // The program's own font, which the forms are laid out for (set by main).
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    // QFont falls back to another family without complaint, so the family QFontInfo reports as
    // actually matched is checked. Without this font, every width check would measure a different
    // face.
    QVERIFY2(QFontInfo(QApplication::font()).family() == QLatin1String("Liberation Sans"),
             "the Liberation Sans font (fonts-liberation2) is missing");
}

void tst_settingsdialog_form::cleanup() {
    // Runs after every test function, and after each data row, so each test starts with a link
    // that no earlier test has touched.
    link = std::make_unique<CardLink>();
    cardInterface.clear();
}

void tst_settingsdialog_form::form_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text");
    // The weight as QFont::weight() reports it: 50 for the plain rows and 75 for the bold labels.
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("pointSize"); // -1: the default
    QTest::addColumn<QString>("styleSheet");

    // The parents compared below are the dialog itself or, for the radio buttons, the group box
    // that holds them.
    const QString dlg = QStringLiteral("SettingsDialog");
    // The three address fields start out holding this fifteen-character text instead of being
    // empty, and textsFit measures it in each address field.
    const QString addr = QStringLiteral("123.123.123.123");
    QTest::newRow("bannerView") << "bannerView" << dlg << "" << 50 << -1
                                << "background-image: url(:/resources/bg_topo.png);";
    QTest::newRow("label_7") << "label_7" << dlg << QString::fromUtf8("CONFIGURAÇÕES INICIAIS")
                             << 75 << 14 << "color: rgb(255, 255, 255);";
    QTest::newRow("addressingGroup") << "addressingGroup" << dlg << "DHCP" << 50 << -1 << "";
    QTest::newRow("dhcpOnRadio") << "dhcpOnRadio"
                                 << "addressingGroup"
                                 << "Ativar" << 50 << -1 << "";
    QTest::newRow("dhcpOffRadio") << "dhcpOffRadio"
                                  << "addressingGroup"
                                  << "Desativar" << 50 << -1 << "";
    QTest::newRow("label") << "label" << dlg << "IP" << 75 << -1 << "";
    QTest::newRow("ipEdit") << "ipEdit" << dlg << addr << 50 << -1 << "";
    QTest::newRow("label_2") << "label_2" << dlg << QString::fromUtf8("MÁSCARA") << 75 << -1 << "";
    QTest::newRow("maskEdit") << "maskEdit" << dlg << addr << 50 << -1 << "";
    QTest::newRow("label_3") << "label_3" << dlg << "GATEWAY" << 75 << -1 << "";
    QTest::newRow("gatewayEdit") << "gatewayEdit" << dlg << addr << 50 << -1 << "";
    QTest::newRow("protectionGroup")
        << "protectionGroup" << dlg << "Proteger com Senha" << 50 << -1 << "";
    QTest::newRow("protectionOffRadio") << "protectionOffRadio"
                                        << "protectionGroup"
                                        << "Desativar" << 50 << -1 << "";
    QTest::newRow("protectionOnRadio") << "protectionOnRadio"
                                       << "protectionGroup"
                                       << "Ativar" << 50 << -1 << "";
    QTest::newRow("label_4") << "label_4" << dlg << QString::fromUtf8("USUÁRIO") << 75 << -1 << "";
    QTest::newRow("userEdit") << "userEdit" << dlg << "" << 50 << -1 << "";
    QTest::newRow("label_5") << "label_5" << dlg << "SENHA" << 75 << -1 << "";
    QTest::newRow("passwordEdit") << "passwordEdit" << dlg << "" << 50 << -1 << "";
    QTest::newRow("label_6") << "label_6" << dlg << "REPITA A SENHA" << 75 << -1 << "";
    QTest::newRow("passwordRepeatEdit") << "passwordRepeatEdit" << dlg << "" << 50 << -1 << "";
    QTest::newRow("applyButton") << "applyButton" << dlg << "Aplicar" << 50 << -1 << "";
    QTest::newRow("cancelButton") << "cancelButton" << dlg << "Cancelar" << 50 << -1 << "";
    // The title and the spinner are the only rows whose point size is checked; every other row
    // passes -1.
    QTest::newRow("spinnerLabel") << "spinnerLabel" << dlg << "" << 50 << 26 << "";
}

void tst_settingsdialog_form::form() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(int, weight);
    QFETCH(int, pointSize);
    QFETCH(QString, styleSheet);

    SettingsDialog dialog(*link);
    // findChild searches recursively, so radio buttons inside the group boxes are found too, and
    // their parent is compared by the group's object name.
    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->font().weight(), weight);
    // Rows that pass -1 skip the point-size check.
    if (pointSize > 0)
        QCOMPARE(widget->font().pointSize(), pointSize);
    QCOMPARE(widget->styleSheet(), styleSheet);
    // Every listed widget must start enabled, the address and credential fields included, whatever
    // the radio buttons show.
    QVERIFY(widget->isEnabled());

    // The casts are tried in order, and QAbstractButton covers both radios and push buttons. A
    // widget of none of these four kinds must be the graphics view, whose row expects no text.
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), text);
    else if (auto *field = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(field->text(), text);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(group->title(), text);
    else
        QVERIFY(qobject_cast<QGraphicsView *>(widget) != nullptr);
}

void tst_settingsdialog_form::textsFit_data() {
    QTest::addColumn<QString>("name");
    // A throwaway dialog lists the widgets. Each widget in which shownText finds text becomes a
    // row named by its object name, so a widget added with text is checked without editing any
    // list. Empty line edits, the password fields and the empty spinner label make no rows.
    SettingsDialog dialog(*link);
    for (const QWidget *widget : dialog.findChildren<QWidget *>()) {
        if (!shownText(widget).isEmpty())
            QTest::newRow(qPrintable(widget->objectName())) << widget->objectName();
    }
}

void tst_settingsdialog_form::textsFit() {
    QFETCH(QString, name);
    SettingsDialog dialog(*link);
    // Shown and exposed first, so the layout and style geometry are final before any width is
    // read.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QWidget *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget != nullptr);
    const QString text = shownText(widget);
    // A rich-text string would be measured by its raw tags, so only plain text is accepted.
    QVERIFY(!Qt::mightBeRichText(text));
    // horizontalAdvance gives the width the text needs in the widget's own font. It must not
    // exceed the room textRoom reports, or the text would be cut on screen.
    const int width = widget->fontMetrics().horizontalAdvance(text);
    QVERIFY2(width <= textRoom(widget), qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3")
                                                       .arg(text)
                                                       .arg(width)
                                                       .arg(textRoom(widget))));
}

void tst_settingsdialog_form::nothingOverlaps() {
    SettingsDialog dialog(*link);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Meant to lie over others: the title on its header band, and the spinner, an
    // empty transparent label until a send shows it.
    const auto overlayAllowed = [](const QWidget *a, const QWidget *b) {
        // Order does not matter: either widget of the pair may be the spinner, or the pair may be
        // the title and the banner in either order.
        const QStringList names{a->objectName(), b->objectName()};
        return names.contains(QLatin1String("spinnerLabel")) ||
               (names.contains(QLatin1String("label_7")) &&
                names.contains(QLatin1String("bannerView")));
    };
    // Geometry is relative to the parent, so only siblings are compared: first the dialog's direct
    // children, then the children of each group box.
    QList<QWidget *> containers{&dialog};
    for (QGroupBox *box : dialog.findChildren<QGroupBox *>())
        containers << box; // each box holds its own radio buttons
    QStringList overlaps;
    for (QWidget *container : containers) {
        QList<QWidget *> siblings;
        for (QObject *object : container->children()) {
            auto *widget = qobject_cast<QWidget *>(object);
            // Separate windows and hidden widgets are skipped, so a widget the dialog shows only
            // later is not checked while it is hidden.
            if (widget != nullptr && !widget->isWindow() && widget->isVisible())
                siblings << widget;
        }
        // Each unordered pair is compared once; five siblings give 5 * 4 / 2 = 10 comparisons.
        for (int i = 0; i < siblings.size(); ++i) {
            for (int j = i + 1; j < siblings.size(); ++j) {
                // QRect::intersects needs a shared area, so widgets that only touch along an edge
                // do not count as overlapping.
                if (siblings[i]->geometry().intersects(siblings[j]->geometry()) &&
                    !overlayAllowed(siblings[i], siblings[j]))
                    overlaps << siblings[i]->objectName() + QLatin1Char('/') +
                                    siblings[j]->objectName();
            }
        }
    }
    // All overlaps are collected before the test fails, so the message names every pair, each as
    // "a/b".
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QLatin1String(", "))));
}

void tst_settingsdialog_form::windowSettings() {
    SettingsDialog dialog(*link);
    QCOMPARE(dialog.objectName(), QStringLiteral("SettingsDialog"));
    QCOMPARE(dialog.metaObject()->className(), "SettingsDialog");
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Configurações Iniciais"));
    // The size equals both the minimum and the maximum, so the window cannot be resized.
    QCOMPARE(dialog.size(), QSize(360, 380));
    QCOMPARE(dialog.minimumSize(), QSize(360, 380));
    QCOMPARE(dialog.maximumSize(), QSize(360, 380));
    QVERIFY(!dialog.windowIcon().isNull());
    // The icon must offer a 60 by 60 size among the sizes it holds.
    QVERIFY(dialog.windowIcon().availableSizes().contains(QSize(60, 60)));
    QCOMPARE(dialog.styleSheet(), QString());
    // With no parent widget, the dialog is its own top-level window.
    QCOMPARE(dialog.parentWidget(), nullptr);

    // Window, stay-on-top and close button were asked for; the toolkit adds the title
    // bar and system menu that a close button needs, and nothing else.
    const Qt::WindowFlags flags = dialog.windowFlags();
    // WindowType_Mask keeps only the window-type bits, and these must say Window rather than any
    // other type.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // Once the two hints the toolkit may add are removed, the flags must equal exactly the three
    // that were asked for, so any other hint fails here before the explicit checks that follow.
    QCOMPARE(flags & ~(Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
             Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // As built: DHCP "Ativar" and protection "Desativar" selected, all six fields enabled.
    QVERIFY(radio(&dialog, "dhcpOnRadio")->isChecked());
    QVERIFY(!radio(&dialog, "dhcpOffRadio")->isChecked());
    QVERIFY(radio(&dialog, "protectionOffRadio")->isChecked());
    QVERIFY(!radio(&dialog, "protectionOnRadio")->isChecked());
    for (const char *name : ADDRESS_FIELDS)
        QVERIFY2(edit(&dialog, name)->isEnabled(), name);
    for (const char *name : CREDENTIAL_FIELDS)
        QVERIFY2(edit(&dialog, name)->isEnabled(), name);

    // Only the user name is shown as it is typed.
    QCOMPARE(edit(&dialog, "userEdit")->echoMode(), QLineEdit::Normal);
    QCOMPARE(edit(&dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(edit(&dialog, "passwordRepeatEdit")->echoMode(), QLineEdit::Password);

    // Each label must have its field as buddy, so the label's mnemonic, if it has one, moves focus
    // to that field.
    const QList<QPair<const char *, const char *>> buddies{
        {"label", "ipEdit"},     {"label_2", "maskEdit"},     {"label_3", "gatewayEdit"},
        {"label_4", "userEdit"}, {"label_5", "passwordEdit"}, {"label_6", "passwordRepeatEdit"}};
    for (const auto &pair : buddies)
        QCOMPARE(child<QLabel>(&dialog, pair.first)->buddy(), child<QWidget>(&dialog, pair.second));

    // A new dialog has no refresh pending and no card attached.
    QVERIFY(!dialog.isRefreshPending());
    QCOMPARE(dialog.attachedCard(), nullptr);
}

void tst_settingsdialog_form::stackingOrder() {
    SettingsDialog dialog(*link);
    QStringList order;
    // children() lists the widgets from the bottom of the stacking order to the top, and raising a
    // widget moves it to the end. So later names are drawn over earlier ones.
    for (QObject *object : dialog.children()) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (widget != nullptr && !widget->isWindow())
            order << widget->objectName();
    }
    const QStringList expected{
        "spinnerLabel", "addressingGroup", "ipEdit", "label", "maskEdit", "label_2", "gatewayEdit",
        "label_3", "label_4", "label_5", "passwordEdit", "label_6", "passwordRepeatEdit",
        "userEdit", "applyButton", "cancelButton", "bannerView", "label_7", "protectionGroup",
        // Over the form's own widgets: the card's line and the
        // marks of what a plan changes.
        "cardLabel", "addressingPlanMark", "ipPlanMark", "maskPlanMark", "gatewayPlanMark",
        "protectionPlanMark", "userPlanMark", "passwordPlanMark"};
    // Compared as a whole list, so adding, removing or raising any widget changes the expected
    // order.
    QCOMPARE(order, expected);
}

void tst_settingsdialog_form::tabOrder() {
    SettingsDialog dialog(*link);
    const QStringList order{
        "bannerView",         "dhcpOnRadio",        "dhcpOffRadio",      "ipEdit",   "maskEdit",
        "gatewayEdit",        "protectionOffRadio", "protectionOnRadio", "userEdit", "passwordEdit",
        "passwordRepeatEdit", "applyButton",        "cancelButton"};
    // Each adjacent pair of names is checked: from each widget, the focus chain is followed to the
    // next widget that takes focus from Tab.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget *from = dialog.findChild<QWidget *>(order[i]);
        QVERIFY(from != nullptr);
        QWidget *next = from->nextInFocusChain();
        // Skip the graphics view's own viewport and scroll bars, and the widgets that
        // take no focus from the Tab key (labels, group boxes).
        while (from->isAncestorOf(next) || (next->focusPolicy() & Qt::TabFocus) == 0)
            next = next->nextInFocusChain();
        // A widget missing from the order, or placed elsewhere in it, shows up here as the wrong
        // name.
        QCOMPARE(next->objectName(), order[i + 1]);
    }
}

void tst_settingsdialog_form::slotsAreConnectedByName() {
    // The dialog is built and destroyed in the inner block while warnings exists, so messages from
    // both construction and destruction count. Any message fails the test, and the messages are
    // listed one per line.
    WarningRecorder warnings;
    { SettingsDialog dialog(*link); }
    QVERIFY2(warnings.messages().isEmpty(),
             qPrintable(warnings.messages().join(QLatin1Char('\n'))));
}

void tst_settingsdialog_form::wholeTextCheck_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");

    QTest::newRow("plain") << "192.168.0.10" << true;
    QTest::newRow("zeros") << "0.0.0.0" << true;
    QTest::newRow("all 255") << "255.255.255.255" << true;
    QTest::newRow("leading zeros") << "010.001.000.001" << true;
    QTest::newRow("two-digit zero") << "00.007.199.1" << true;
    QTest::newRow("249 and 250") << "249.250.200.199" << true;
    // Refused rows: anything other than four runs of one to three ASCII digits, separated by
    // stops, each worth at most 255. This includes blanks, signs, hex and digits from other
    // scripts.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("three numbers") << "1.2.3" << false;
    QTest::newRow("trailing stop") << "1.2.3." << false;
    QTest::newRow("beginning") << "192.168." << false;
    QTest::newRow("256") << "256.0.0.1" << false;
    QTest::newRow("300 last") << "1.2.3.300" << false;
    QTest::newRow("four digits") << "1.2.3.0004" << false;
    QTest::newRow("five numbers") << "1.2.3.4.5" << false;
    QTest::newRow("empty number") << "1..3.4" << false;
    QTest::newRow("leading blank") << " 1.2.3.4" << false;
    QTest::newRow("trailing blank") << "1.2.3.4 " << false;
    QTest::newRow("inner blank") << "1.2. 3.4" << false;
    QTest::newRow("plus sign") << "+1.2.3.4" << false;
    QTest::newRow("minus sign") << "1.2.3.-4" << false;
    QTest::newRow("letters") << "a.b.c.d" << false;
    QTest::newRow("hex") << "0x1.2.3.4" << false;
    QTest::newRow("comma") << "1,2.3.4" << false;
    // Digits from another script, which QChar::isDigit would accept, must still be refused.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("١.٢.٣.٤") << false;
}

void tst_settingsdialog_form::wholeTextCheck() {
    QFETCH(QString, text);
    QFETCH(bool, complete);
    // SettingsRules::isAddress judges the whole text. For every accepted text,
    // CardRecord::parseIpv4 must also give a value, so the form never accepts an address the
    // record cannot hold.
    QCOMPARE(SettingsRules::isAddress(text), complete);
    // Every complete text has a value for the record.
    if (complete)
        QVERIFY(CardRecord::parseIpv4(text).has_value());
}

void tst_settingsdialog_form::validatorStates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");

    // The validator's states are stored as ints so they fit a plain int column and compare
    // directly with the validator's result.
    const int invalid = QValidator::Invalid;
    const int intermediate = QValidator::Intermediate;
    const int acceptable = QValidator::Acceptable;
    // Intermediate covers text that can still grow into an address, the empty text included;
    // Invalid is text that no further typing can make whole.
    QTest::newRow("empty may stay") << "" << intermediate;
    QTest::newRow("192.168. may stay") << "192.168." << intermediate;
    QTest::newRow("1.2.3 may stay") << "1.2.3" << intermediate;
    QTest::newRow("complete") << "192.168.0.10" << acceptable;
    QTest::newRow("leading zeros") << "010.001.000.001" << acceptable;
    QTest::newRow("letter") << "19a" << invalid;
    QTest::newRow("blank") << "19 " << invalid;
    // "1921" is invalid because a number has at most three digits, and "256" because it is above
    // 255 even with nothing after it.
    QTest::newRow("fourth digit") << "1921" << invalid;
    QTest::newRow("256") << "256" << invalid;
    QTest::newRow("256 later") << "10.256" << invalid;
    QTest::newRow("sign") << "-1" << invalid;
    QTest::newRow("double stop") << "1..2" << invalid;
    QTest::newRow("fifth number") << "1.2.3.4.5" << invalid;
}

void tst_settingsdialog_form::validatorStates() {
    QFETCH(QString, text);
    QFETCH(int, state);
    SettingsDialog dialog(*link);
    // Only ipEdit's validator is asked, because validatorIsSharedAndOwned shows that the mask and
    // gateway fields use the same object.
    const QValidator *validator = edit(&dialog, "ipEdit")->validator();
    QVERIFY(validator != nullptr);
    QString input = text;
    // The cursor is put at the end of the text, where it stands after the last character is typed.
    int pos = input.size();
    QCOMPARE(int(validator->validate(input, pos)), state);
}

void tst_settingsdialog_form::typingIntoAddressFields_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("result");

    // Each row gives the keys typed and the text left. A key the validator refuses is dropped, and
    // typing goes on with the next key.
    QTest::newRow("address") << "192.168.0.10"
                             << "192.168.0.10";
    QTest::newRow("leading zeros accepted") << "010.001.000.001"
                                            << "010.001.000.001";
    QTest::newRow("two-digit zero") << "00.007.199.1"
                                    << "00.007.199.1";
    QTest::newRow("all zeros") << "0.0.0.0"
                               << "0.0.0.0";
    QTest::newRow("249 and 250") << "249.250.200.199"
                                 << "249.250.200.199";
    QTest::newRow("longest") << "255.255.255.255"
                             << "255.255.255.255";
    QTest::newRow("192.168. may stay") << "192.168."
                                       << "192.168.";
    QTest::newRow("a letter is refused") << "19a2"
                                         << "192";
    QTest::newRow("a blank is refused") << "1 0.0.0.1"
                                        << "10.0.0.1";
    QTest::newRow("a fourth digit is refused") << "1921"
                                               << "192";
    // For "256", '2' and '5' are kept, but "256" would be Invalid, so '6' is dropped and "25" is
    // left.
    QTest::newRow("256 is refused") << "256"
                                    << "25";
    QTest::newRow("300 is refused") << "300"
                                    << "30";
    QTest::newRow("a fourth digit at the end is refused") << "1.2.3.0004"
                                                          << "1.2.3.000";
    // For "0x1", '0' stays, 'x' is dropped, and '1' gives "01", which leading zeros allow.
    QTest::newRow("a 0x prefix is refused") << "0x1"
                                            << "01";
    QTest::newRow("a stop first is refused") << ".1"
                                             << "1";
    QTest::newRow("a comma is refused") << "1,2"
                                        << "12";
    // Both signs are dropped, so only "1" remains.
    QTest::newRow("a sign is refused") << "-1+"
                                       << "1";
    // The second stop would make "10..", with an empty number, so it is dropped and '1' follows
    // the first stop.
    QTest::newRow("an empty number is refused") << "10..1"
                                                << "10.1";
    QTest::newRow("a fifth number is refused") << "1.2.3.4."
                                               << "1.2.3.4";
}

void tst_settingsdialog_form::typingIntoAddressFields() {
    QFETCH(QString, keys);
    QFETCH(QString, result);
    SettingsDialog dialog(*link);
    // The same keys go into all three address fields, which share one validator and one length
    // limit.
    for (const char *name : ADDRESS_FIELDS)
        QCOMPARE(typed(edit(&dialog, name), keys), result);
}

void tst_settingsdialog_form::validatorIsSharedAndOwned() {
    // Held in a unique_ptr so the test can destroy the dialog and then check that the validator
    // went with it.
    auto dialog = std::make_unique<SettingsDialog>(*link);
    const QValidator *validator = edit(dialog.get(), "ipEdit")->validator();
    QVERIFY(validator != nullptr);
    QCOMPARE(edit(dialog.get(), "maskEdit")->validator(), validator);
    QCOMPARE(edit(dialog.get(), "gatewayEdit")->validator(), validator);
    // The dialog is the validator's QObject parent, which is why deleting the dialog deletes the
    // validator.
    QCOMPARE(validator->parent(), dialog.get());
    // The credential fields have validators of their own (12 bytes each).
    for (const char *name : CREDENTIAL_FIELDS)
        QVERIFY(edit(dialog.get(), name)->validator() != validator);

    // A QPointer turns null when the object it watches is destroyed, so the check after reset
    // shows the validator was deleted, not merely detached.
    QPointer<const QValidator> watch(validator);
    dialog.reset();
    QVERIFY(watch.isNull()); // went with the dialog
}

void tst_settingsdialog_form::fieldLengths() {
    SettingsDialog dialog(*link);
    for (const char *name : ADDRESS_FIELDS)
        QCOMPARE(edit(&dialog, name)->maxLength(), 15);
    for (const char *name : CREDENTIAL_FIELDS) {
        QLineEdit *field = edit(&dialog, name);
        QCOMPARE(field->maxLength(), 12);
        // The card keeps 12 bytes (UTF-8): typing stops there, never inside a character.
        QCOMPARE(typed(field, QStringLiteral("abcdefghijklmno")), QStringLiteral("abcdefghijkl"));
        // Each of these accented letters takes two bytes in UTF-8, so six of them fill the limit:
        // 6 * 2 = 12 bytes.
        QCOMPARE(typed(field, QString::fromUtf8("ÁÉÍÓÚÂÊÔÃÕÇÀÜ")), QString::fromUtf8("ÁÉÍÓÚÂ"));
        // Eleven letters use 11 bytes; a two-byte letter would make 13, so it is refused whole.
        QCOMPARE(typed(field, QString::fromUtf8("abcdefghijkÁ")), QString::fromUtf8("abcdefghijk"));
        // Ten letters and one two-byte letter make exactly 12 bytes, so the final 'x' is refused.
        QCOMPARE(typed(field, QString::fromUtf8("abcdefghijÁx")), QString::fromUtf8("abcdefghijÁ"));
    }
}

void tst_settingsdialog_form::radioRules() {
    SettingsDialog dialog(*link);
    // Shown and exposed so that the mouse clicks reach the buttons.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Every field is given text first, so the test can show that disabling a field keeps its text.
    for (const char *name : ADDRESS_FIELDS)
        edit(&dialog, name)->setText(QStringLiteral("1.2.3.4"));
    for (const char *name : CREDENTIAL_FIELDS)
        edit(&dialog, name)->setText(QStringLiteral("text"));

    // dhcpOnRadio is already checked when the dialog is built, and a click on it must still
    // disable the address fields.
    QTest::mouseClick(radio(&dialog, "dhcpOnRadio"), Qt::LeftButton);
    QVERIFY(radio(&dialog, "dhcpOnRadio")->isChecked());
    QVERIFY(!radio(&dialog, "dhcpOffRadio")->isChecked());
    for (const char *name : ADDRESS_FIELDS) {
        QVERIFY2(!edit(&dialog, name)->isEnabled(), name);
        QCOMPARE(edit(&dialog, name)->text(), QStringLiteral("1.2.3.4")); // disabled keeps its text
    }
    for (const char *name : CREDENTIAL_FIELDS)
        QVERIFY2(edit(&dialog, name)->isEnabled(), name); // the other group is untouched

    QTest::mouseClick(radio(&dialog, "dhcpOffRadio"), Qt::LeftButton);
    QVERIFY(radio(&dialog, "dhcpOffRadio")->isChecked());
    QVERIFY(!radio(&dialog, "dhcpOnRadio")->isChecked());
    for (const char *name : ADDRESS_FIELDS)
        QVERIFY2(edit(&dialog, name)->isEnabled(), name);

    // protectionOffRadio is also checked from the start, and a click on it must still disable all
    // three credential fields.
    QTest::mouseClick(radio(&dialog, "protectionOffRadio"), Qt::LeftButton);
    QVERIFY(radio(&dialog, "protectionOffRadio")->isChecked());
    for (const char *name : CREDENTIAL_FIELDS) {
        QVERIFY2(!edit(&dialog, name)->isEnabled(), name);
        QCOMPARE(edit(&dialog, name)->text(), QStringLiteral("text"));
    }
    for (const char *name : ADDRESS_FIELDS)
        QVERIFY2(edit(&dialog, name)->isEnabled(), name);

    QTest::mouseClick(radio(&dialog, "protectionOnRadio"), Qt::LeftButton);
    QVERIFY(radio(&dialog, "protectionOnRadio")->isChecked());
    QVERIFY(!radio(&dialog, "protectionOffRadio")->isChecked());
    for (const char *name : CREDENTIAL_FIELDS)
        QVERIFY2(edit(&dialog, name)->isEnabled(), name);

    // Each group's buttons exclude each other, and only each other.
    QVERIFY(radio(&dialog, "dhcpOnRadio")->autoExclusive());
    // This click must not uncheck protectionOnRadio: auto-exclusion works only among buttons with
    // the same parent, and here each group box is that parent.
    QTest::mouseClick(radio(&dialog, "dhcpOnRadio"), Qt::LeftButton);
    QVERIFY(radio(&dialog, "protectionOnRadio")->isChecked());
}

void tst_settingsdialog_form::loadSettings_data() {
    // The flags are ints so rows can pass values above 1. The addresses are packed with value(),
    // and the addresses column holds the text each field must then show, in ADDRESS_FIELDS order.
    QTest::addColumn<int>("dhcpDisabled");
    QTest::addColumn<quint32>("ip");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("gateway");
    QTest::addColumn<int>("passwordProtected");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("addresses");

    // The first column is the DHCP-disabled flag, so 0 means a DHCP card; the fifth column is the
    // protection flag.
    QTest::newRow("DHCP card, unprotected, stored texts kept")
        << 0 << value(10, 0, 0, 5) << value(255, 0, 0, 0) << value(10, 0, 0, 1) << 0 << "admin"
        << "x" << QStringList{"10.0.0.5", "255.0.0.0", "10.0.0.1"};
    QTest::newRow("static card, protected")
        << 1 << value(192, 168, 0, 10) << value(255, 255, 255, 0) << value(192, 168, 0, 1) << 1
        << "operador" << QString::fromUtf8("señaçã")
        << QStringList{"192.168.0.10", "255.255.255.0", "192.168.0.1"};
    QTest::newRow("DHCP card, protected, zero addresses")
        << 0 << value(0, 0, 0, 0) << value(0, 0, 0, 0) << value(0, 0, 0, 0) << 1 << "u"
        << "p" << QStringList{"0.0.0.0", "0.0.0.0", "0.0.0.0"};
    // Flags above 1, such as 7 here and 255 in the next row, must count as set, just like 1.
    QTest::newRow("static card, unprotected, empty texts, flags above 1")
        << 7 << value(255, 255, 255, 255) << value(1, 2, 3, 4) << value(0, 0, 0, 1) << 0 << ""
        << "" << QStringList{"255.255.255.255", "1.2.3.4", "0.0.0.1"};
    QTest::newRow("protection flag above 1")
        << 1 << value(172, 16, 5, 4) << value(255, 240, 0, 0) << value(172, 16, 0, 1) << 255
        << "root"
        << "pw" << QStringList{"172.16.5.4", "255.240.0.0", "172.16.0.1"};
}

void tst_settingsdialog_form::loadSettings() {
    QFETCH(int, dhcpDisabled);
    QFETCH(quint32, ip);
    QFETCH(quint32, mask);
    QFETCH(quint32, gateway);
    QFETCH(int, passwordProtected);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, addresses);

    SettingsDialog dialog(*link);
    // Leftovers of an earlier card must not survive.
    dialog.loadSettings(dhcpDisabled ? 0 : 1, value(9, 9, 9, 9), value(9, 9, 9, 9),
                        value(9, 9, 9, 9), passwordProtected ? 0 : 1, QStringLiteral("before"),
                        QStringLiteral("before"));
    dialog.loadSettings(std::uint8_t(dhcpDisabled), ip, mask, gateway,
                        std::uint8_t(passwordProtected), user, password);

    // Any nonzero flag counts as set.
    const bool isStatic = dhcpDisabled != 0;
    const bool isProtected = passwordProtected != 0;
    QCOMPARE(radio(&dialog, "dhcpOffRadio")->isChecked(), isStatic);
    QCOMPARE(radio(&dialog, "dhcpOnRadio")->isChecked(), !isStatic);
    QCOMPARE(radio(&dialog, "protectionOnRadio")->isChecked(), isProtected);
    QCOMPARE(radio(&dialog, "protectionOffRadio")->isChecked(), !isProtected);

    // An address field is enabled only for a static card, but its text is filled either way.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(edit(&dialog, ADDRESS_FIELDS[i])->text(), addresses[i]);
        QCOMPARE(edit(&dialog, ADDRESS_FIELDS[i])->isEnabled(), isStatic);
    }
    QCOMPARE(edit(&dialog, "userEdit")->text(), user);
    QCOMPARE(edit(&dialog, "passwordEdit")->text(), password);
    // The stored password fills both password fields, so they match until the user edits one of
    // them.
    QCOMPARE(edit(&dialog, "passwordRepeatEdit")->text(), password);
    // The credential fields are enabled exactly when the card is protected, and they keep their
    // stored texts either way.
    for (const char *name : CREDENTIAL_FIELDS)
        QCOMPARE(edit(&dialog, name)->isEnabled(), isProtected);
    // The stored password is there, but hidden.
    QCOMPARE(edit(&dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(edit(&dialog, "passwordRepeatEdit")->echoMode(), QLineEdit::Password);
}

void tst_settingsdialog_form::planMarks_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("plan");
    // Mark name -> the tooltip it and its field show; the marks not named stay hidden.
    QTest::addColumn<QVariantMap>("marks");

    // Two stored cards in the pairs() form: a static card without protection, and a DHCP card with
    // zero addresses that is protected by a user and a password.
    const QString staticOpen = QStringLiteral(
        "dhcp=false|ip=192.168.0.10|mask=255.255.255.0|gateway=192.168.0.1|protection=false");
    const QString dhcpProtected = QStringLiteral(
        "dhcp=true|ip=0.0.0.0|mask=0.0.0.0|gateway=0.0.0.0|protection=true|user=admin|"
        "password=s3cret");

    // A plan that only repeats the stored values shows no mark.
    QTest::newRow("the same settings")
        << staticOpen << "dhcp=false|ip=192.168.0.10" << QVariantMap{};
    QTest::newRow("the same address, spelt with zeros")
        << staticOpen << "ip=192.168.000.010|gateway=192.168.0.001" << QVariantMap{};
    QTest::newRow("another address")
        << staticOpen << "ip=192.168.0.20"
        << QVariantMap{{"ipPlanMark", "IP: 192.168.0.10 → 192.168.0.20 (atual → planejado)"}};
    QTest::newRow("mask and gateway")
        << staticOpen << "mask=255.255.0.0|gateway=192.168.0.254"
        << QVariantMap{
               {"maskPlanMark",
                QString::fromUtf8("Máscara: 255.255.255.0 → 255.255.0.0 (atual → planejado)")},
               {"gatewayPlanMark", "Gateway: 192.168.0.1 → 192.168.0.254 (atual → planejado)"}};
    QTest::newRow("to DHCP") << staticOpen << "dhcp=true"
                             << QVariantMap{{"addressingPlanMark",
                                             "DHCP: desativado → ativado (atual → planejado)"}};
    QTest::newRow("from DHCP to a static address")
        << dhcpProtected << "ip=10.0.0.5|mask=255.0.0.0|gateway=10.0.0.1"
        << QVariantMap{{"addressingPlanMark", "DHCP: ativado → desativado (atual → planejado)"},
                       {"ipPlanMark", "IP: 0.0.0.0 → 10.0.0.5 (atual → planejado)"},
                       {"maskPlanMark",
                        QString::fromUtf8("Máscara: 0.0.0.0 → 255.0.0.0 (atual → planejado)")},
                       {"gatewayPlanMark", "Gateway: 0.0.0.0 → 10.0.0.1 (atual → planejado)"}};
    // Giving an unprotected card a user and a password also marks protection as turned on, even
    // though the plan does not name protection. The password mark shows neither password.
    QTest::newRow("protection given by a user and password")
        << staticOpen << "user=operador|password=novaSenha"
        << QVariantMap{
               {"protectionPlanMark",
                QString::fromUtf8("Proteção com senha: desativada → ativada (atual → planejado)")},
               {"userPlanMark",
                QString::fromUtf8("Usuário: (vazio) → operador (atual → planejado)")},
               {"passwordPlanMark",
                QString::fromUtf8("Senha: a atual → a planejada (nenhuma é mostrada)")}};
    QTest::newRow("protection taken away")
        << dhcpProtected << "protection=false"
        << QVariantMap{
               {"protectionPlanMark",
                QString::fromUtf8("Proteção com senha: ativada → desativada (atual → planejado)")}};
    // The user is unchanged, so it gets no mark; only the password is marked, and its text shows
    // neither value.
    QTest::newRow("the same user, another password")
        << dhcpProtected << "user=admin|password=outra"
        << QVariantMap{{"passwordPlanMark",
                        QString::fromUtf8("Senha: a atual → a planejada (nenhuma é mostrada)")}};
    // Read as the user reads it, the tooltip must keep the tags as literal text, so a user name
    // cannot format the tooltip.
    QTest::newRow("a user name that looks like markup")
        << dhcpProtected << "user=<b>x</b>"
        << QVariantMap{{"userPlanMark",
                        QString::fromUtf8("Usuário: admin → <b>x</b> (atual → planejado)")}};
}

void tst_settingsdialog_form::planMarks() {
    QFETCH(QString, card);
    QFETCH(QString, plan);
    QFETCH(QVariantMap, marks);

    // The stored card comes from pairs(). address() dereferences the parsed value, which every
    // card row provides for ip, mask and gateway.
    const QMap<QString, QString> stored = pairs(card);
    const auto address = [&stored](const char *key) {
        return *CardRecord::parseIpv4(stored.value(QLatin1String(key)));
    };
    SettingsDialog dialog(*link);
    // dhcp "false" becomes the DHCP-disabled flag 1, and protection "true" becomes 1. A missing
    // user or password gives an empty text.
    dialog.loadSettings(stored.value(QStringLiteral("dhcp")) == QLatin1String("false") ? 1 : 0,
                        address("ip"), address("mask"), address("gateway"),
                        stored.value(QStringLiteral("protection")) == QLatin1String("true") ? 1 : 0,
                        stored.value(QStringLiteral("user")),
                        stored.value(QStringLiteral("password")));
    // The plan is loaded after the card's settings, and the expected tooltips put the stored value
    // first and the planned value second.
    dialog.loadChange(changeOf(plan));
    // Shown before any visibility is read, because isVisible is false for every widget of a window
    // that is not shown.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Each mark is paired with the field it belongs to, and the mark and its field must carry the
    // same tooltip.
    const QList<QPair<QString, QString>> fields{{"addressingPlanMark", "addressingGroup"},
                                                {"ipPlanMark", "ipEdit"},
                                                {"maskPlanMark", "maskEdit"},
                                                {"gatewayPlanMark", "gatewayEdit"},
                                                {"protectionPlanMark", "protectionGroup"},
                                                {"userPlanMark", "userEdit"},
                                                {"passwordPlanMark", "passwordEdit"}};
    for (const auto &pair : fields) {
        auto *mark = dialog.findChild<QLabel *>(pair.first);
        auto *field = dialog.findChild<QWidget *>(pair.second);
        QVERIFY2(mark != nullptr && field != nullptr, qPrintable(pair.first));
        const QString expected = marks.value(pair.first).toString();
        // A mark is visible exactly when the row expects a tooltip for it. Every other mark must
        // be hidden, with no tooltip on it or on its field.
        QVERIFY2(mark->isVisible() == !expected.isEmpty(), qPrintable(pair.first));
        QCOMPARE(tooltipText(mark), expected);
        QCOMPARE(tooltipText(field), expected);
    }
    // Another card's settings: no mark of the plan stays.
    dialog.loadSettings(0, 0, 0, 0, 0, QString(), QString());
    // The raw toolTip must be empty, not just render as empty.
    for (const auto &pair : fields) {
        QVERIFY2(!dialog.findChild<QLabel *>(pair.first)->isVisible(), qPrintable(pair.first));
        QCOMPARE(dialog.findChild<QWidget *>(pair.second)->toolTip(), QString());
    }
}

void tst_settingsdialog_form::cardLine_data() {
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<quint32>("ip");
    QTest::addColumn<QString>("line");

    // Everything after the serial: the MAC in colon-separated upper-case hex and the address in
    // dotted form, each after a middle dot.
    const QString rest = QString::fromUtf8(" · 02:5A:C3:90:00:0A · 192.168.0.10");
    QTest::newRow("plain") << QByteArray("SN-A") << value(192, 168, 0, 10)
                           << QString::fromUtf8("Placa SN-A") + rest;
    QTest::newRow("no address yet")
        << QByteArray("SN-B") << value(0, 0, 0, 0)
        << QString::fromUtf8("Placa SN-B · 02:5A:C3:90:00:0A · 0.0.0.0");
    // An empty serial is replaced by a fixed text instead of leaving a gap in the line.
    QTest::newRow("no serial") << QByteArray() << value(192, 168, 0, 10)
                               << QString::fromUtf8("Placa (sem número de série)") + rest;
    // Markup and entities in a serial are shown character for character, as stored.
    QTest::newRow("a link") << QByteArray("<a href=x>y</a>") << value(192, 168, 0, 10)
                            << QString::fromUtf8("Placa <a href=x>y</a>") + rest;
    QTest::newRow("an image") << QByteArray("<img src=/dev/zero>") << value(192, 168, 0, 10)
                              << QString::fromUtf8("Placa <img src=/dev/zero>") + rest;
    QTest::newRow("an entity") << QByteArray("A&amp;B") << value(192, 168, 0, 10)
                               << QString::fromUtf8("Placa A&amp;B") + rest;
    // A line break in the serial becomes a space, so the card line stays on one row.
    QTest::newRow("a line break") << QByteArray("SN\nX") << value(192, 168, 0, 10)
                                  << QString::fromUtf8("Placa SN X") + rest;
}

void tst_settingsdialog_form::cardLine() {
    QFETCH(QByteArray, serial);
    QFETCH(quint32, ip);
    QFETCH(QString, line);

    CardRecord card;
    card.setSerialNumber(serial);
    // Every row uses this MAC, which appears in the line as 02:5A:C3:90:00:0A.
    card.setMac({0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A});
    card.setIp(ip);
    SettingsDialog dialog(*link);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Attached after the window is exposed, so the label has its laid-out width when the checks
    // below measure it.
    dialog.setCard(&card, cardInterface);

    auto *label = child<QLabel>(&dialog, "cardLabel");
    QVERIFY(label->isVisible());
    // Plain-text format makes the label show tags and entities literally instead of rendering
    // them.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), line);
    // Every row's line must fit within the room the label's style leaves.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= textRoom(label));
    // The title and the form's size stay as they were.
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Configurações Iniciais"));
    QCOMPARE(dialog.size(), QSize(360, 380));

    // Detaching with nullptr empties the line.
    dialog.setCard(nullptr, cardInterface);
    QCOMPARE(label->text(), QString());
}

void tst_settingsdialog_form::cardLongSerialLine() {
    // The longest serial a card holds: the serial gives way, the MAC and address stay
    // whole, and the tooltip holds the whole line, the serial as it is.
    const QByteArray serial = QByteArray("<b>") + QByteArray(28, 'W');
    // Three markup bytes and 28 wide 'W' letters make a 31-byte serial, too wide to fit whole.
    CardRecord card;
    card.setSerialNumber(serial);
    card.setMac({0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A});
    card.setIp(value(192, 168, 100, 200));
    SettingsDialog dialog(*link);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.setCard(&card, cardInterface);

    auto *label = child<QLabel>(&dialog, "cardLabel");
    const QString tail = QString::fromUtf8(" · 02:5A:C3:90:00:0A · 192.168.100.200");
    // The start of the serial, tags included, stays readable.
    QVERIFY2(label->text().startsWith(QStringLiteral("Placa <b>WW")), qPrintable(label->text()));
    // The cut falls inside the serial, marked by an ellipsis just before the MAC, so the MAC and
    // the address stay whole.
    QVERIFY2(label->text().endsWith(QString::fromUtf8("…") + tail), qPrintable(label->text()));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= textRoom(label));
    // The tooltip holds the full serial; read through tooltipText, the "<b>" is still literal
    // text.
    QCOMPARE(tooltipText(label), QStringLiteral("Placa ") + QString::fromUtf8(serial) + tail);
}

void tst_settingsdialog_form::cardLineInLargeFont() {
    // A font far larger than the form's: the serial's start stays in view and the line
    // is cut at its end, still within the label; the tooltip holds the whole line.
    CardRecord card;
    card.setSerialNumber("NB-2024-0117");
    card.setMac({0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A});
    card.setIp(value(192, 168, 100, 200));
    SettingsDialog dialog(*link);
    auto *label = child<QLabel>(&dialog, "cardLabel");
    // Twice the application's 8-point size, set on this label alone before the window is shown.
    label->setFont(QFont(QStringLiteral("Liberation Sans"), 16));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.setCard(&card, cardInterface);

    const QString whole =
        QString::fromUtf8("Placa NB-2024-0117 · 02:5A:C3:90:00:0A · 192.168.100.200");
    // This time the line keeps its start and loses its end, while in the long-serial case the tail
    // is kept.
    QVERIFY2(label->text().startsWith(QStringLiteral("Placa NB-202")), qPrintable(label->text()));
    QVERIFY2(label->text().endsWith(QString::fromUtf8("…")), qPrintable(label->text()));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= textRoom(label));
    QCOMPARE(tooltipText(label), whole);
}

void tst_settingsdialog_form::cancelAndCloseFinishRejected() {
    SettingsDialog dialog(*link);
    // finished carries the result code. cardsMayHaveChanged is counted to see when the pending
    // refresh is announced.
    QSignalSpy finished(&dialog, &QDialog::finished);
    QSignalSpy changed(&dialog, &CardWindow::cardsMayHaveChanged);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Cancel must hide the dialog and finish it as rejected exactly once.
    QTest::mouseClick(child<QPushButton>(&dialog, "cancelButton"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QVERIFY(!dialog.isRefreshPending()); // cancelling marks nothing
    QCOMPARE(changed.count(), 0);

    // Shown again: the title bar's close button ends it the same way.
    dialog.setRefreshPending();
    // Marked pending before the second showing, so the test can see what closing does with the
    // mark.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // close() returns true when the window accepts the close, the same path the title bar's close
    // button takes.
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(1).at(0).toInt(), int(QDialog::Rejected));
    QVERIFY(dialog.isRefreshPending()); // left for the main window to read
    QCOMPARE(changed.count(), 1);       // the mark is said once, as the dialog finishes

    // Shown and closed again with the mark still set: nothing new happened.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.close());
    // The count stays at one.
    QCOMPARE(changed.count(), 1);
}

void tst_settingsdialog_form::attachedRecordIsOwnCopy() {
    SettingsDialog dialog(*link);
    // A shared_ptr watched by a weak_ptr lets the test prove that the original record is really
    // freed while the dialog still has its own.
    auto card = std::make_shared<CardRecord>();
    card->setMac({0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A});
    card->setIp(value(192, 168, 0, 10));
    card->setSerialNumber("SN-A");
    std::weak_ptr<CardRecord> watch = card;

    dialog.setCard(card.get(), cardInterface);
    QVERIFY(dialog.attachedCard() != nullptr);
    // A different address holding an equal record shows that setCard kept a copy rather than the
    // pointer it was given.
    QVERIFY(dialog.attachedCard() != card.get());
    QCOMPARE(dialog.attachedCard()->record(), card->record());

    // What a later search does to the link's list: the record goes away or changes.
    card->setMac({0x02, 0, 0, 0, 0, 0x0B});
    card.reset();
    QVERIFY(watch.expired());
    QCOMPARE(dialog.attachedCard()->macText(), QStringLiteral("02:5A:C3:90:00:0A"));
    QCOMPARE(dialog.attachedCard()->serialNumber(), QStringLiteral("SN-A"));

    // Another card replaces it; none detaches.
    CardRecord other;
    other.setMac({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
    // Attaching another card replaces the copy, and passing nullptr is what clears it.
    dialog.setCard(&other, cardInterface);
    QCOMPARE(dialog.attachedCard()->macText(), QStringLiteral("0A:1B:2C:3D:4E:5F"));
    dialog.setCard(nullptr, cardInterface);
    QCOMPARE(dialog.attachedCard(), nullptr);
}

void tst_settingsdialog_form::spinnerShowsAndHides() {
    SettingsDialog dialog(*link);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *spinner = child<QLabel>(&dialog, "spinnerLabel");

    // invokeMethod finds showSpinner by name through the meta-object, and returns false if no such
    // method taking an int exists.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "showSpinner", Q_ARG(int, 1)));
    QVERIFY(spinner->isVisible());
    QVERIFY(spinner->movie() != nullptr);
    QCOMPARE(spinner->movie()->fileName(), QStringLiteral(":/resources/spinner.gif"));
    QVERIFY(spinner->movie()->isValid());
    QCOMPARE(spinner->movie()->state(), QMovie::Running);
    // A fully transparent background, so only the animation is drawn over the form.
    QCOMPARE(spinner->styleSheet(), QStringLiteral("background-color: rgba(0,0,0,0%)"));
    // The movie is kept so the test can check that it stops and that a later showing reuses it.
    QMovie *movie = spinner->movie();

    // QTRY polls while processing events, so the dialog's own timer can fire. The spinner must
    // hide within 2.5 s, and its movie must then stop.
    QTRY_VERIFY_WITH_TIMEOUT(!spinner->isVisible(), 2500);
    QCOMPARE(movie->state(), QMovie::NotRunning);

    // Shown again: the same player, and a second call restarts the time.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "showSpinner", Q_ARG(int, 1)));
    // The same QMovie is reused rather than a new one being made.
    QCOMPARE(spinner->movie(), movie);
    // 700 ms into the first showing, a second call is made, which must restart the timing.
    QTest::qWait(700);
    QVERIFY(QMetaObject::invokeMethod(&dialog, "showSpinner", Q_ARG(int, 1)));
    QTest::qWait(600); // 1.3 s after the first call, 0.6 s after the second
    QVERIFY(spinner->isVisible());
    // It must then hide within 1.5 s more, that is, by 2.1 s after the second call.
    QTRY_VERIFY_WITH_TIMEOUT(!spinner->isVisible(), 1500);
}

// QTEST_MAIN creates the application object the widgets need and runs every private slot in turn.
// The .moc include compiles the meta-object code for this class, which is declared in a .cpp file.
QTEST_MAIN(tst_settingsdialog_form)
#include "tst_settingsdialog_form.moc"
