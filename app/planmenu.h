#pragma once
// The main window's "Planejamento" menu: opens a site plan (a file that cannot be read,
// or a sheet with faults, is refused with a message that tells them all by their lines),
// closes it, and exports the cards listed as a plan (PlanSheet) to edit and apply.

#include "foundcard.h"
#include "siteplan.h"

#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QWidget;

class PlanMenu : public QObject {
    Q_OBJECT

public:
    // Asks for the name of the plan to open; the open dialog by default.
    using FileChooser = std::function<QString(QWidget *parent)>;
    using MessageShower = std::function<void(const QString &text)>;
    // Asks for the name of the plan sheet to write; the save dialog by default.
    using SaveChooser = std::function<QString(QWidget *parent)>;
    // The cards to export.
    using CardsSource = std::function<QVector<FoundCard>()>;

    PlanMenu(QAction *openAction, QAction *closeAction, QWidget *window, MessageShower showMessage);

    void setFileChooser(FileChooser chooser);
    // "Exportar planejamento": the cards `cards` gives, as a plan sheet.
    void setExport(QAction *exportAction, CardsSource cards);
    void setSaveChooser(SaveChooser chooser);
    // Opens `fileName` in place of the open plan; false when it is refused.
    bool open(const QString &fileName);
    void close();
    bool hasPlan() const { return m_open; }
    // The open plan's file name, without its folder (empty: none).
    QString fileName() const { return m_fileName; }
    // What the window's title gets after its own: " - NAME" while a plan is open.
    QString titleSuffix() const {
        return m_fileName.isEmpty() ? QString() : QStringLiteral(" - ") + m_fileName;
    }
    // Writes the cards as a plan sheet to `fileName`; false (and a message) on failure.
    bool exportTo(const QString &fileName);

signals:
    // The plan opened (or none, closed).
    void planChanged(const std::optional<SitePlan> &plan);

private:
    void choose();
    void chooseExport();

    QAction *m_close;
    QWidget *m_window;
    MessageShower m_showMessage;
    FileChooser m_choose;
    SaveChooser m_chooseSave;
    CardsSource m_cards;
    bool m_open = false;
    QString m_fileName;
};
