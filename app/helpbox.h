#pragma once
// The main window's help: the program's version, when it was built, its page, the
// three steps of its use, and then a legend of the list's marks, the filter, the copy,
// the context menu and the plan.

#include <QCoreApplication>

class HelpBox {
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    static void show(const QString &version);
    // The legend that follows the three steps.
    static QString legend();
};
