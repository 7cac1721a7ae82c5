#pragma once
// The line that names the card a window or a prompt acts on: its serial number, MAC
// address and present IP address, "Placa SN-1 · 02:5A:C3:90:00:0A · 192.168.0.10".
//
// The serial is the card's own text: it is shown as plain text, never rendered as
// markup, on one line (a line break or another control character in it is shown as a
// blank). Where the whole line would not fit its label, the serial is shortened with "…"
// (or, when that would leave too little of it, the line's end is cut); the label's
// tooltip then holds the whole line.

#include <QCoreApplication>
#include <QString>

class CardRecord;
class QLabel;

class CardLine {
    Q_DECLARE_TR_FUNCTIONS(CardLine)

public:
    // The whole line of `record`.
    static QString text(const CardRecord &record);
    // Shows the line of `record` in `label` (plain text), the serial shortened to the
    // label's width where needed; nullptr empties the label.
    static void show(QLabel *label, const CardRecord *record);

private:
    static QString line(const QString &serial, const CardRecord &record);
    static QString serialText(const CardRecord &record);
    static QString oneLine(const QString &cardText);
};
