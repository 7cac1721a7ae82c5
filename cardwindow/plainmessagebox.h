#pragma once
// A message box's texts shown as plain text. A QLabel renders a text as markup when it
// merely looks like markup: a card's serial "<a href=...>" would become a link, and
// "<img src=/dev/zero>" would be read as an image until memory runs out. The box's own
// setTextFormat() reaches its main text only, not its informative text, whose label
// the box makes (in Qt::AutoText) with the first informative text.

class QLabel;
class QMessageBox;
class QString;

class PlainMessageBox {
public:
    // Sets `text` as the box's informative text, both of its texts in Qt::PlainText;
    // the informative label is plain before it ever holds `text`.
    static void setInformativeText(QMessageBox &box, const QString &text);
    // The label of the informative text in use, or nullptr while the box has none.
    static QLabel *informativeLabel(const QMessageBox &box);
};
