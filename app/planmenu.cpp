/*
 * Handles the plan menu's actions. Opening reads a CSV site plan through a chooser function and
 * reports either an unreadable file or every sheet error sorted by line. On success it records the
 * file name, enables closing and emits planChanged, and closing emits an empty plan. Exporting
 * asks for a file name through a second chooser and writes the current cards as a plan sheet.
 * Either chooser can be replaced, and an empty function brings back the Qt file dialog.
 */
#include "planmenu.h"

#include "plansheet.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

// The window's words, in its translation context.
QString windowText(const char *text) {
    // Uses the main window's translation context so these strings are translated with its own;
    // QT_TRANSLATE_NOOP only marks the literals for extraction.
    return QCoreApplication::translate("MainWindow", text);
}

// Returns an empty name when the dialog is cancelled, which choose() takes as no choice.
QString chooseOpenFile(QWidget *parent) {
    return QFileDialog::getOpenFileName(
        parent, windowText(QT_TRANSLATE_NOOP("MainWindow", "Abrir planejamento")), QString(),
        windowText(QT_TRANSLATE_NOOP("MainWindow", "Planilha (*.csv)")));
}

QString chooseSaveFile(QWidget *parent) {
    return QFileDialog::getSaveFileName(
        parent, windowText(QT_TRANSLATE_NOOP("MainWindow", "Exportar planejamento")),
        QStringLiteral("planejamento.csv"),
        windowText(QT_TRANSLATE_NOOP("MainWindow", "Planilha (*.csv)")));
}

} // namespace

PlanMenu::PlanMenu(QAction *openAction, QAction *closeAction, QWidget *window,
                   MessageShower showMessage)
    : QObject(window), m_close(closeAction), m_window(window),
      m_showMessage(std::move(showMessage)), m_choose(chooseOpenFile),
      m_chooseSave(chooseSaveFile) {
    connect(openAction, &QAction::triggered, this, &PlanMenu::choose);
    connect(closeAction, &QAction::triggered, this, &PlanMenu::close);
}

void PlanMenu::setFileChooser(FileChooser chooser) {
    // An empty function restores the default dialog, so m_choose is always callable.
    m_choose = chooser ? std::move(chooser) : FileChooser(chooseOpenFile);
}

// Each call adds one more connection; without any call, exportTo writes an empty card list.
void PlanMenu::setExport(QAction *exportAction, CardsSource cards) {
    m_cards = std::move(cards);
    connect(exportAction, &QAction::triggered, this, &PlanMenu::chooseExport);
}

void PlanMenu::setSaveChooser(SaveChooser chooser) {
    m_chooseSave = chooser ? std::move(chooser) : SaveChooser(chooseSaveFile);
}

void PlanMenu::chooseExport() {
    const QString fileName = m_chooseSave(m_window);
    if (!fileName.isEmpty()) // else cancelled
        exportTo(fileName);
}

bool PlanMenu::exportTo(const QString &fileName) {
    // Written aside and put in place at the end: a failure leaves the old file as it was.
    QSaveFile file(fileName);
    const QByteArray bytes = PlanSheet::write(m_cards ? m_cards() : QVector<FoundCard>());
    // Every byte must be written, and commit runs only after open and write succeeded, so a short
    // write leaves the target untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_showMessage(
            windowText(QT_TRANSLATE_NOOP("MainWindow", "Não foi possível salvar o arquivo %1"))
                .arg(QDir::toNativeSeparators(fileName)));
        return false;
    }
    // Where it went, in full: the save dialog may have been left in any folder.
    m_showMessage(windowText(QT_TRANSLATE_NOOP("MainWindow", "Planejamento exportado para %1"))
                      .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())));
    return true;
}

void PlanMenu::choose() {
    const QString fileName = m_choose(m_window);
    if (!fileName.isEmpty()) // else cancelled
        open(fileName);
}

bool PlanMenu::open(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_showMessage(
            windowText(QT_TRANSLATE_NOOP("MainWindow", "Não foi possível abrir o arquivo %1"))
                .arg(QDir::toNativeSeparators(fileName)));
        return false;
    }
    SitePlan read = SitePlan::read(file.readAll());
    if (!read.isValid()) {
        // Every fault by its line, as the command line's apply tells them.
        QVector<SheetError> errors = read.errors();
        std::stable_sort(errors.begin(), errors.end(),
                         [](const SheetError &a, const SheetError &b) { return a.line < b.line; });
        QStringList lines;
        for (const SheetError &error : qAsConst(errors))
            lines << (error.line > 0 ? windowText(QT_TRANSLATE_NOOP("MainWindow", "linha %1: %2"))
                                           .arg(error.line)
                                           .arg(error.message)
                                     : error.message);
        m_showMessage(
            windowText(QT_TRANSLATE_NOOP("MainWindow", "O planejamento %1 não foi aberto:"))
                .arg(QDir::toNativeSeparators(fileName)) +
            QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
        return false;
    }
    // Reached only for a valid plan; a refused file leaves the previous plan and its name open.
    m_open = true;
    m_fileName = QFileInfo(fileName).fileName();
    m_close->setEnabled(true);
    emit planChanged(std::move(read));
    return true;
}

// Emits nullopt even when no plan was open, so listeners always end with no plan.
void PlanMenu::close() {
    m_open = false;
    m_fileName.clear();
    m_close->setEnabled(false);
    emit planChanged(std::nullopt);
}
