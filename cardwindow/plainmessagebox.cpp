#include "plainmessagebox.h"

#include <QLabel>
#include <QMessageBox>

QLabel *PlainMessageBox::informativeLabel(const QMessageBox &box) {
    // An emptied informative text leaves its label behind until the event loop deletes
    // it; a later text gets a new label, made after it: the last is the one in use.
    const QList<QLabel *> labels = box.findChildren<QLabel *>(
        QStringLiteral("qt_msgbox_informativelabel"), Qt::FindDirectChildrenOnly);
    return labels.isEmpty() || box.informativeText().isEmpty() ? nullptr : labels.last();
}

void PlainMessageBox::setInformativeText(QMessageBox &box, const QString &text) {
    box.setTextFormat(Qt::PlainText);
    if (!text.isEmpty()) {
        // The label in use (made now with a blank, if there was none) is made plain
        // before it holds the text: the text itself is never parsed as markup.
        box.setInformativeText(QStringLiteral(" "));
        if (QLabel *label = informativeLabel(box))
            label->setTextFormat(Qt::PlainText);
    }
    box.setInformativeText(text);
}
