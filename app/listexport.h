#pragma once
// The exported list: every card listed, the oldest answer first (whatever the table's
// sort or filter), in the columns idevuva-cli apply reads back.

#include "foundcard.h"

#include <QString>
#include <QVector>

class QWidget;

class ListExport {
public:
    // Written aside and put in place at the end: a failure leaves the old file as it was.
    static bool write(const QString &fileName, const QVector<FoundCard> &cards);
    // Asks for the file's name with the save dialog ("Salvar planilha").
    static QString chooseFile(QWidget *parent);
};
