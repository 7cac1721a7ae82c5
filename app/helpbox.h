#pragma once
// The main window's help: the program's version, when it was built, its page, and the
// three steps of its use.

#include <QCoreApplication>

class HelpBox {
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    static void show(const QString &version);
};
