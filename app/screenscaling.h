#pragma once
// The windows' fixed geometry is in logical pixels: on a screen of more than 96 dpi the
// whole window, its images and its text grow together by the screen's factor (1.5 at
// 144 dpi, 2 at 192 dpi), instead of the text alone growing out of its place.
//
// The images come in two files, "NAME.png" and "NAME@2x.png" (twice the pixels, for a
// scaled screen). A form names the image of a widget in its dynamic property "image";
// showImages() gives each one its image. They are read by the PNG reader built into Qt
// itself: an icon or a style sheet made from a file name first asks every image plugin
// whether it reads the file, which loads them all, and the window's first paint waited
// for that.

#include <QIcon>
#include <QPixmap>

class QWidget;

class ScreenScaling {
public:
    // Turns on Qt's high-DPI scaling and high-resolution images (the "@2x" files). Call
    // it before the application object is made. The factor follows the screen, taken as
    // it is rather than rounded to a whole number; QT_SCALE_FACTOR and
    // QT_SCALE_FACTOR_ROUNDING_POLICY still override it.
    static void enable();

    // The image `fileName` (a PNG) for a screen of factor `ratio`: its "@2x" file, with
    // a device pixel ratio of 2, above 1 when there is one. Null when it cannot be read.
    static QPixmap pixmap(const QString &fileName, qreal ratio);
    // The icon of `fileName`: that image and, while the screens are scaled, its "@2x"
    // pixels too (what QIcon(fileName) holds).
    static QIcon icon(const QString &fileName);
    // Gives `window` and each widget in it whose "image" property names a file that
    // image: a window its icon, a button its icon, a scroll area (the banner) the
    // background of its viewport, repeated across it from its top left corner.
    static void showImages(QWidget *window);
};
