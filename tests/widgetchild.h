#pragma once
// A window's child widget by its object name; a warning names the widget when there is
// none, so the check that then fails on the null pointer says which one was missing.

#include <QString>
#include <QWidget>

template <typename T> T *child(QWidget *window, const char *name) {
    T *widget = window->findChild<T *>(QString::fromLatin1(name));
    if (widget == nullptr)
        qWarning("no widget %s", name);
    return widget;
}
