#include "screenscaling.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

namespace {

// The PNG reader alone: no plugin is asked, nor loaded.
QImage readPng(const QString &fileName) {
    QImageReader reader(fileName, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read(); // an "@2x" name gives the image a device pixel ratio of 2
}

QString sharpName(const QString &fileName) {
    QString sharp = fileName;
    return sharp.insert(sharp.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
}

// `copies` of `image` side by side, on a clear area of at least `size` (in
// the image's pixels), all with the image's device pixel ratio.
QPixmap laidOut(const QPixmap &image, int copies, const QSize &size) {
    QPixmap pixels = image;
    pixels.setDevicePixelRatio(1); // laid out pixel for pixel
    QPixmap area(size.expandedTo(QSize(pixels.width() * copies, pixels.height())));
    area.fill(Qt::transparent);
    QPainter painter(&area);
    painter.setCompositionMode(QPainter::CompositionMode_Source); // the image's own pixels
    for (int i = 0; i < copies; ++i)
        painter.drawPixmap(i * pixels.width(), 0, pixels);
    painter.end();
    area.setDevicePixelRatio(image.devicePixelRatio());
    return area;
}

// A background repeated across a wide area is drawn a tile at a time: a narrow image
// (the banner's is one pixel wide) is first repeated side by side into one of at least
// this many pixels, which looks the same and is drawn in a few tiles.
constexpr int TILE_WIDTH = 64;

QPixmap widened(const QPixmap &image) {
    if (image.isNull() || image.width() >= TILE_WIDTH)
        return image;
    return laidOut(image, (TILE_WIDTH + image.width() - 1) / image.width(), QSize());
}

// An image shown once, in the top left corner of an area of `size`: the rest is clear.
QPixmap alone(const QPixmap &image, const QSize &size) {
    if (image.isNull())
        return image;
    return laidOut(image, 1, size * image.devicePixelRatio());
}

} // namespace

void ScreenScaling::enable() {
    QGuiApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

QPixmap ScreenScaling::pixmap(const QString &fileName, qreal ratio) {
    if (ratio > 1 && QFile::exists(sharpName(fileName))) {
        const QImage sharp = readPng(sharpName(fileName));
        if (!sharp.isNull())
            return QPixmap::fromImage(sharp);
    }
    return QPixmap::fromImage(readPng(fileName));
}

QIcon ScreenScaling::icon(const QString &fileName) {
    QIcon icon;
    const QPixmap plain = pixmap(fileName, 1);
    if (plain.isNull())
        return icon;
    icon.addPixmap(plain);
    if (qApp->devicePixelRatio() > 1) {
        const QPixmap sharp = pixmap(fileName, 2);
        if (sharp.devicePixelRatio() > 1)
            icon.addPixmap(sharp);
    }
    return icon;
}

void ScreenScaling::showImages(QWidget *window) {
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        const QString fileName = widget->property("image").toString();
        if (fileName.isEmpty())
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            button->setIcon(icon(fileName));
        } else if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
            QWidget *viewport = area->viewport();
            const QPixmap image = pixmap(fileName, viewport->devicePixelRatioF());
            const QPixmap background = widget->property("imageRepeated").toBool()
                                           ? widened(image)
                                           : alone(image, area->size());
            area->ensurePolished(); // its style sheet sets the viewport's palette
            QPalette palette = viewport->palette();
            palette.setBrush(viewport->backgroundRole(), QBrush(background));
            viewport->setPalette(palette);
        } else if (widget->isWindow()) {
            widget->setWindowIcon(icon(fileName));
        }
    }
}
