// The windows on screens of 96, 144 and 192 dpi: with the program's high-DPI scaling
// the main window and the three service windows keep their logical sizes, every label
// and button text fits its widget (in Portuguese and in English), and the images have
// their "@2x" variants for a scaled screen.
//
// CTest runs this suite once per screen: the offscreen platform takes the screen's dpi
// from QT_FONT_DPI (or a factor from QT_SCALE_FACTOR), and UPS_EXPECTED_SCALE says what
// factor the windows must then be drawn at. The main window searches a second after it
// is made: the suite runs on a simulated segment of its own, without cards.

#include "cardlink.h"
#include "macrecordwindow.h"
#include "maintenancewindow.h"
#include "mainwindow.h"
#include "screenscaling.h"
#include "settingsdialog.h"
#include "uilanguage.h"

#include <QtTest>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

using Language = UiLanguage::Language;

// Each window as the program makes it.
std::unique_ptr<QWidget> makeWindow(const QString &name, CardLink *link) {
    if (name == QLatin1String("MainWindow"))
        return std::make_unique<MainWindow>(*link);
    if (name == QLatin1String("SettingsDialog"))
        return std::make_unique<SettingsDialog>(*link);
    if (name == QLatin1String("MaintenanceWindow"))
        return std::make_unique<MaintenanceWindow>(*link);
    return std::make_unique<MacRecordWindow>(*link);
}

// The size, in logical pixels, a text needs: the widest line and all lines' height.
QSize textSize(const QFont &font, const QString &text) {
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setHtml(text);
        return QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
    }
    const QFontMetrics metrics(font);
    int width = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    return QSize(width, lines.size() * metrics.height());
}

// The room a widget's style leaves for its text; an empty size for a widget that shows
// no text of its own.
QSize textRoom(const QWidget *widget, QString &text) {
    QStyle *style = widget->style();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        text = label->text();
        const QRect room = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        return room.size();
    }
    if (const auto *radio = qobject_cast<const QRadioButton *>(widget)) {
        text = radio->text();
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        return style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).size();
    }
    if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
        text = button->text();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QSize room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
        if (!button->icon().isNull())
            room.rwidth() -= button->iconSize().width() + 4; // the style's gap after the icon
        return room;
    }
    if (const auto *box = qobject_cast<const QGroupBox *>(widget)) {
        text = box->title();
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return QSize(box->width() - label.left(), label.height());
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        text = button->text();
        return button->contentsRect().size();
    }
    return QSize();
}

} // namespace

Q_DECLARE_METATYPE(UiLanguage::Language)

class tst_highdpi : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = std::make_unique<CardLink>();
    QString cardInterface;

private slots:
    void initTestCase();
    void cleanup();

    void screen();
    void logicalSize_data();
    void logicalSize();
    void textsFit_data();
    void textsFit();
    void sharpImages_data();
    void sharpImages();
    void windowShowsSharpImages_data();
    void windowShowsSharpImages();

private:
    qreal expectedScale = 1;
};

void tst_highdpi::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The program's own font, which the forms are laid out for (set by main).
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    QVERIFY2(QFontInfo(QApplication::font()).family() == QLatin1String("Liberation Sans"),
             "the Liberation Sans font (fonts-liberation2) is missing");
    bool ok = false;
    expectedScale = qEnvironmentVariable("UPS_EXPECTED_SCALE", QStringLiteral("1")).toDouble(&ok);
    QVERIFY2(ok, "UPS_EXPECTED_SCALE is not a number");
}

void tst_highdpi::cleanup() {
    link = std::make_unique<CardLink>();
    cardInterface.clear();
}

void tst_highdpi::screen() {
    // The factor follows the screen (or QT_SCALE_FACTOR); the text does not grow by
    // itself: in logical pixels the fonts see 96 dpi.
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), expectedScale);
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
}

void tst_highdpi::logicalSize_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("size");
    // Its 640 x 510 form under an 18-pixel menu bar.
    QTest::newRow("MainWindow") << "MainWindow" << QSize(640, 528);
    QTest::newRow("SettingsDialog") << "SettingsDialog" << QSize(360, 380);
    QTest::newRow("MaintenanceWindow") << "MaintenanceWindow" << QSize(300, 200);
    QTest::newRow("MacRecordWindow") << "MacRecordWindow" << QSize(330, 196);
}

void tst_highdpi::logicalSize() {
    QFETCH(QString, window);
    QFETCH(QSize, size);
    const std::unique_ptr<QWidget> widget = makeWindow(window, link.get());
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QCOMPARE(widget->size(), size);
    QCOMPARE(widget->windowHandle()->devicePixelRatio(), expectedScale);
    // Drawn at the screen's factor: the window's image has that many device pixels.
    const QPixmap image = widget->grab();
    QCOMPARE(image.devicePixelRatio(), expectedScale);
    QCOMPARE(image.size(), (QSizeF(size) * expectedScale).toSize());
}

void tst_highdpi::textsFit_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<Language>("language");
    for (const char *window :
         {"MainWindow", "SettingsDialog", "MaintenanceWindow", "MacRecordWindow"}) {
        QTest::addRow("%s Portuguese", window) << window << Language::Portuguese;
        QTest::addRow("%s English", window) << window << Language::English;
    }
}

void tst_highdpi::textsFit() {
    QFETCH(QString, window);
    QFETCH(Language, language);
    const UiLanguage::Installed installed =
        UiLanguage::install(UiLanguage::Program::Window,
                            QLocale(language == Language::English ? QLocale::English : QLocale::C));
    const std::unique_ptr<QWidget> widget = makeWindow(window, link.get());
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));

    QStringList cut;
    int checked = 0;
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        QString text;
        const QSize room = textRoom(child, text);
        if (text.isEmpty())
            continue;
        ++checked;
        const QSize needed = textSize(child->font(), text);
        if (needed.width() > room.width() || needed.height() > room.height())
            cut << QStringLiteral("%1 \"%2\" needs %3 x %4, has %5 x %6")
                       .arg(child->objectName(), text.left(40))
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(room.width())
                       .arg(room.height());
    }
    QVERIFY(checked > 0);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

void tst_highdpi::sharpImages_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QSize>("size");
    for (const char *icon :
         {"web-icon", "config-icon", "search-icon", "export-icon", "help-icon", "exit-icon"})
        QTest::newRow(icon) << QStringLiteral(":/resources/%1.png").arg(QLatin1String(icon))
                            << QSize(48, 48);
    QTest::newRow("varnel_icon") << ":/resources/varnel_icon.png" << QSize(60, 60);
    QTest::newRow("logo_varnel_principal")
        << ":/resources/logo_varnel_principal.png" << QSize(189, 64);
    QTest::newRow("bg_topo") << ":/resources/bg_topo.png" << QSize(1, 126);
    // The marks of the table's cells.
    for (const char *mark : {"warning-icon", "address-conflict", "plan-asplanned", "plan-differs",
                             "plan-unexpected", "plan-missing"})
        QTest::newRow(mark) << QStringLiteral(":/resources/%1.png").arg(QLatin1String(mark))
                            << QSize(16, 16);
}

void tst_highdpi::sharpImages() {
    QFETCH(QString, image);
    QFETCH(QSize, size);
    // The window's images are registered by the window.
    MainWindow window(*link);
    QCOMPARE(QImage(image).size(), size);
    QString twice = image;
    twice.insert(twice.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    const QImage sharp(twice);
    QCOMPARE(sharp.size(), size * 2);
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    // On a scaled screen an icon made from the 1x name offers the @2x pixels.
    if (expectedScale > 1)
        QVERIFY(QIcon(image).availableSizes().contains(size * 2));
}

void tst_highdpi::windowShowsSharpImages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    for (const char *button : {"webButton", "settingsButton", "searchButton", "exportButton",
                               "helpButton", "exitButton"})
        QTest::newRow(button) << QString::fromLatin1(button) << QSize(48, 48);
    QTest::newRow("window") << "MainWindow" << QSize(60, 60);
    QTest::newRow("bannerView") << "bannerView" << QSize(1, 126);
    QTest::newRow("logoView") << "logoView" << QSize(189, 64);
}

void tst_highdpi::windowShowsSharpImages() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    // The main window's own images: the "@2x" pixels on a scaled screen, as an icon or a
    // style sheet made from the file name would have them.
    MainWindow window(*link);
    const bool scaled = expectedScale > 1;
    if (name.endsWith(QLatin1String("View"))) {
        auto *view = window.findChild<QAbstractScrollArea *>(name);
        QVERIFY(view != nullptr);
        QWidget *viewport = view->viewport();
        const QPixmap background = viewport->palette().brush(viewport->backgroundRole()).texture();
        QCOMPARE(background.devicePixelRatio(), scaled ? 2.0 : 1.0);
        // At least the image's pixels (the logo's are on a clear area the view's size).
        QVERIFY(background.height() >= size.height() * (scaled ? 2 : 1));
        QVERIFY(background.width() >= size.width() * (scaled ? 2 : 1));
        return;
    }
    const QIcon icon = name == QLatin1String("MainWindow")
                           ? window.windowIcon()
                           : window.findChild<QPushButton *>(name)->icon();
    QList<QSize> sizes{size};
    if (scaled)
        sizes << size * 2;
    QCOMPARE(icon.availableSizes(), sizes);
}

int main(int argc, char *argv[]) {
    ScreenScaling::enable(); // as the program does, before the application object
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_highdpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
