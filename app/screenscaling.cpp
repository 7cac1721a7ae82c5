#include "screenscaling.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include <future>

namespace {

// The PNG reader alone: no image plugin is loaded to be asked first.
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

// Gives `widget` its image, `plain`, and `sharp`, its "@2x" pixels (null: none).
void showImage(QWidget *widget, const QPixmap &plain, const QPixmap &sharp) {
    if (plain.isNull() && sharp.isNull())
        return;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
        // A background, as a style sheet's background-image would draw it (once the
        // style sheet has set the viewport's palette, which it does as it polishes).
        const QPixmap image = sharp.isNull() ? plain : sharp;
        const QPixmap background = widget->property("imageRepeated").toBool()
                                       ? widened(image)
                                       : alone(image, area->size());
        area->ensurePolished();
        QWidget *viewport = area->viewport();
        QPalette palette = viewport->palette();
        palette.setBrush(viewport->backgroundRole(), QBrush(background));
        viewport->setPalette(palette);
        return;
    }
    QIcon icon(plain); // what QIcon(fileName) holds: the image and its "@2x" pixels
    if (!sharp.isNull())
        icon.addPixmap(sharp);
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setIcon(icon);
    else if (widget->isWindow())
        widget->setWindowIcon(icon);
}

} // namespace

void ScreenScaling::enable() {
    QGuiApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

std::function<void()> ScreenScaling::readImages(QWidget *window) {
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    // Each widget that names an image, and the files read for it: the image and, where
    // the screen is scaled, its "@2x" file (an empty name: none).
    QVector<QPointer<QWidget>> named;
    QStringList files;
    for (QWidget *widget : qAsConst(widgets)) {
        const QString fileName = widget->property("image").toString();
        if (fileName.isEmpty())
            continue;
        const auto *area = qobject_cast<QAbstractScrollArea *>(widget);
        const qreal ratio = area ? area->viewport()->devicePixelRatioF() : qApp->devicePixelRatio();
        named.append(widget);
        files << fileName << (ratio > 1 ? sharpName(fileName) : QString());
    }
    // The thread has its own copy of the names and hands back only the images. Where no
    // thread can be had, they are read on this one when first asked for.
    const std::shared_future<QVector<QImage>> images =
        std::async(std::launch::async | std::launch::deferred, [files] {
            QVector<QImage> read;
            for (const QString &fileName : files)
                read.append(fileName.isEmpty() || !QFile::exists(fileName) ? QImage()
                                                                           : readPng(fileName));
            return read;
        }).share();
    return [named, images] {
        const QVector<QImage> &read = images.get();
        for (int i = 0; i < named.size(); ++i) {
            if (named.at(i) != nullptr)
                showImage(named.at(i), QPixmap::fromImage(read.at(2 * i)),
                          QPixmap::fromImage(read.at(2 * i + 1)));
        }
    };
}
