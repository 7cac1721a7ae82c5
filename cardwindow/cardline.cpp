#include "cardline.h"

#include "cardrecord.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

#include <algorithm>

namespace {

// The characters of a serial kept when it gives way to the MAC and the address.
constexpr int SERIAL_KEPT = 6;

} // namespace

QString CardLine::oneLine(const QString &cardText) {
    QString shown = cardText;
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return shown;
}

QString CardLine::line(const QString &serial, const CardRecord &record) {
    return tr("Placa %1 · %2 · %3").arg(serial, record.macText(), record.ipText());
}

QString CardLine::serialText(const CardRecord &record) {
    const QString serial = record.serialNumber();
    return serial.isEmpty() ? tr("(sem número de série)") : oneLine(serial);
}

QString CardLine::text(const CardRecord &record) {
    return line(serialText(record), record);
}

void CardLine::show(QLabel *label, const CardRecord *record) {
    label->setTextFormat(Qt::PlainText);
    if (record == nullptr) {
        label->clear();
        label->setToolTip(QString());
        return;
    }
    const QString whole = text(*record);
    QString shown = whole;
    const QFontMetrics metrics(label->font());
    const int room = label->contentsRect().width() - 2 * label->margin();
    if (metrics.horizontalAdvance(whole) > room) {
        // The serial gives way first, the MAC and the address staying whole; when not even
        // its first characters would be left, the line is cut at its end instead.
        const QString serial = serialText(*record);
        const int serialRoom = room - metrics.horizontalAdvance(line(QString(), *record));
        const int kept = metrics.horizontalAdvance(serial.left(SERIAL_KEPT) + QChar(0x2026));
        shown = serialRoom >= std::min(kept, metrics.horizontalAdvance(serial))
                    ? line(metrics.elidedText(serial, Qt::ElideRight, serialRoom), *record)
                    : metrics.elidedText(whole, Qt::ElideRight, room);
    }
    label->setText(shown);
    // A tooltip is rendered as markup when it looks like markup: the card's text goes in
    // escaped, in a paragraph of its own.
    label->setToolTip(shown == whole ? QString()
                                     : Qt::convertFromPlainText(whole, Qt::WhiteSpaceNoWrap));
}
