#pragma once
// The texts the main window makes of a card's record: the details panel (rich text,
// with every value from the card escaped) and the lines of the exported list.

#include "cardrecord.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class CardTexts {
    // The texts are the main window's: they are translated in its context.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // Six lines: URL, firmware version, mask, gateway, password protection, and the
    // network interface the card answered on.
    static QString detailsHtml(const CardRecord &record, const QString &interfaceName = QString());
    // The export's first line.
    static QString csvHeader();
    // IP;serial;MAC, each field quoted only when it holds ';', '"' or a line break, and
    // written with a leading apostrophe when it begins with = + - @, a tab or a
    // carriage return, after any apostrophes (so that a spreadsheet never takes it for a
    // formula, and CsvTable::withoutFormulaGuard gives it back as it was).
    static QString csvLine(const CardRecord &record);
    static QString csvField(const QString &text);
    // The names of settings, as the sheets and idevuva-cli write them (dhcp, ip, mask,
    // gateway, protected, user, password), in the window's words: "IP, máscara".
    static QString settingNames(const QStringList &names);
};
