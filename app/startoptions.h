#pragma once
// What the program's command line and environment ask of the window at start:
//   --plan FILE            the site plan FILE is open from the start (as by
//                          Planejamento > Abrir planejamento...)
//   --filter TEXT          the list's filter
//   --sort serial|mac|ip   the column the list is sorted by
//   IDEVUVA_SEARCH_WINDOW_MS  a shorter (or longer) search window, for a small, quick
//                          segment; any other value is ignored with a warning.
// Other arguments are left alone (the toolkit's own among them).

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class CardLink;
class MainWindow;

class StartOptions {
public:
    // `arguments` as the program got them (the program's name first), `searchWindow`
    // the environment variable's text (empty when unset).
    static StartOptions read(const QStringList &arguments, const QString &searchWindow);

    std::optional<QString> planFile;
    std::optional<QString> filter;
    int sortColumn = -1; // none
    std::optional<std::chrono::milliseconds> searchWindow;
    QString warning; // for standard error; empty when all was taken

    // Before the window is made: the link's search window.
    void applyTo(CardLink &link) const;
    // Once the window is shown: the plan, the filter, the sort.
    void applyTo(MainWindow &window) const;
};
