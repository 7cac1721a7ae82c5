#include "plainmessagebox.h"

#include <QLabel>
#include <QMessageBox>

QLabel *PlainMessageBox::informativeLabel(const QMessageBox &box) {
    return box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"),
                                   Qt::FindDirectChildrenOnly);
}

void PlainMessageBox::setInformativeText(QMessageBox &box, const QString &text) {
    box.setTextFormat(Qt::PlainText);
    QLabel *label = informativeLabel(box);
    if (label == nullptr && !text.isEmpty()) {
        // Made with a blank, then made plain: the text itself is never parsed.
        box.setInformativeText(QStringLiteral(" "));
        label = informativeLabel(box);
    }
    if (label != nullptr)
        label->setTextFormat(Qt::PlainText);
    box.setInformativeText(text);
}
