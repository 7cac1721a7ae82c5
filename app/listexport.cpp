/*
 * Saves the listed cards as a UTF-8 CSV through QSaveFile, so a failed write leaves any existing
 * file as it was.
 */
#include "listexport.h"

#include "cardtexts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QSaveFile>
#include <QTextStream>

bool ListExport::write(const QString &fileName, const QVector<FoundCard> &cards) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8"); // the same bytes whatever the system's locale
    out << CardTexts::csvHeader() << '\n';
    for (const FoundCard &card : cards)
        out << CardTexts::csvLine(*card.record) << '\n';
    out.flush();
    // Stream errors discard the temporary file; otherwise commit() replaces the target and its
    // result is returned.
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString ListExport::chooseFile(QWidget *parent) {
    return QFileDialog::getSaveFileName(
        parent, QCoreApplication::translate("MainWindow", "Salvar planilha"),
        QStringLiteral("ethernet_devices_varnel.csv"),
        QCoreApplication::translate("MainWindow", "Planilha (*.csv)"));
}
