#pragma once
// The windows' fixed geometry is in logical pixels: on a screen of more than 96 dpi the
// whole window, its images and its text grow together by the screen's factor (1.5 at
// 144 dpi, 2 at 192 dpi), instead of the text alone growing out of its place.

class ScreenScaling {
public:
    // Turns on Qt's high-DPI scaling and high-resolution images (the "@2x" files). Call
    // it before the application object is made. The factor follows the screen, taken as
    // it is rather than rounded to a whole number; QT_SCALE_FACTOR and
    // QT_SCALE_FACTOR_ROUNDING_POLICY still override it.
    static void enable();
};
