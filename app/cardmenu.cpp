/*
 * Builds the card table's context menu on demand: three actions that run the caller's callbacks,
 * then three copy actions whose texts are taken from the card's record when the menu is made;
 * rowText joins the same three values with tabs.
 */
#include "cardmenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

QMenu *CardMenu::make(QWidget *window, const FoundCard &card, const std::function<void()> &openWeb,
                      const std::function<void()> &openSettings,
                      const std::function<void()> &search) {
    auto *menu = new QMenu(window);
    // The menu is parented to the window and deletes itself once closed, so the caller need not
    // free it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(menu->addAction(tr("Interface WEB")), &QAction::triggered, window, openWeb);
    QObject::connect(menu->addAction(tr("Primeiros ajustes")), &QAction::triggered, window,
                     openSettings);
    QObject::connect(menu->addAction(tr("Procurar dispositivos")), &QAction::triggered, window,
                     search);
    menu->addSeparator();
    const CardRecord *record = card.record.get();
    const std::pair<QString, QString> copies[] = {
        {tr("Copiar número de série"), record ? record->serialNumber() : QString()},
        {tr("Copiar MAC"), record ? record->macText() : QString()},
        {tr("Copiar IP"), record ? record->ipText() : QString()}};
    for (const auto &copy : copies) {
        QAction *action = menu->addAction(copy.first);
        action->setEnabled(record != nullptr);
        // Each text is captured by value, so the clipboard gets what the card showed when the menu
        // opened; with no record every copy is disabled and its text is empty.
        QObject::connect(action, &QAction::triggered, window,
                         [text = copy.second] { QGuiApplication::clipboard()->setText(text); });
    }
    return menu;
}

QString CardMenu::rowText(const CardRecord &card) {
    return card.serialNumber() + QLatin1Char('\t') + card.macText() + QLatin1Char('\t') +
           card.ipText();
}
