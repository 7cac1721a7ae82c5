#pragma once
// The main window's "Planejamento" menu: opens a site plan (a file that cannot be read,
// or a sheet with faults, is refused with a message that tells them by their lines) and
// closes it.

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

    PlanMenu(QAction *openAction, QAction *closeAction, QWidget *window, MessageShower showMessage);

    void setFileChooser(FileChooser chooser);
    // Opens `fileName` in place of the open plan; false when it is refused.
    bool open(const QString &fileName);
    void close();
    bool hasPlan() const { return m_open; }

signals:
    // The plan opened (or none, closed).
    void planChanged(const std::optional<SitePlan> &plan);

private:
    void choose();

    QAction *m_close;
    QWidget *m_window;
    MessageShower m_showMessage;
    FileChooser m_choose;
    bool m_open = false;
};
