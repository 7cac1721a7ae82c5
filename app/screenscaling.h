#pragma once
// The windows' fixed geometry is in logical pixels: on a screen of more than 96 dpi the
// whole window, its images and its text grow together by the screen's factor (1.5 at
// 144 dpi, 2 at 192 dpi), instead of the text alone growing out of its place.
//
// The images come in two files, "NAME.png" and "NAME@2x.png" (twice the pixels, for a
// scaled screen). A form names the image of a widget in its dynamic property "image";
// readImages() gives each one its image. They are read by the PNG reader built into Qt
// itself, without first loading every image plugin to ask whether it reads the file (as
// an icon or a style sheet made from a file name does), on a thread of their own while
// the window builds the rest of its form.

#include <functional>

class QWidget;

class ScreenScaling {
public:
    // Turns on Qt's high-DPI scaling and high-resolution images (the "@2x" files). Call
    // it before the application object is made. The factor follows the screen, taken as
    // it is rather than rounded to a whole number; QT_SCALE_FACTOR and
    // QT_SCALE_FACTOR_ROUNDING_POLICY still override it.
    static void enable();

    // Gives `window` and each widget in it whose "image" property names a file that
    // image: a window its icon, a button its icon, a scroll area (the banner, the logo)
    // the background of its viewport from its top left corner, repeated across it when
    // its "imageRepeated" property is set; on a scaled screen with the "@2x" pixels too.
    // In two steps: this starts reading the images on a thread of their own, so that the
    // window builds the rest of its form meanwhile, and returns the function that waits
    // for them and gives them out. Call that once, on the GUI thread, before the window
    // is shown.
    static std::function<void()> readImages(QWidget *window);
};
