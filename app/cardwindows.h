#pragma once
// The three windows that act on one card: the settings dialog, the maintenance window and
// the MAC window. Each is made once, when first needed (so that the main window shows
// sooner), and kept until the main window goes.
//
// Opening one pauses the main window's periodic search (opened()); its close lets it go
// on (finished()), and its word that the cards may have changed is passed on
// (cardsMayHaveChanged()).

#include "foundcard.h"

#include <QObject>

#include <functional>
#include <memory>

class CardLink;
class CardWindow;
class MacRecordWindow;
class MaintenanceWindow;
class SettingsDialog;
class QWidget;
struct PlanVerdict;
struct SettingsSite;

class CardWindows : public QObject {
    Q_OBJECT

public:
    using MessageShower = std::function<void(const QString &text)>;

    // The windows act through `link`; the login prompt opens over `window`, and
    // `showMessage` tells the user why a window did not open.
    CardWindows(CardLink &link, QWidget *window, MessageShower showMessage);
    ~CardWindows() override;

    SettingsDialog *settings();
    MaintenanceWindow *maintenance();
    MacRecordWindow *macRecord();

    // The settings of `card`, checked against `site`; a card that differs from the open
    // plan (`verdict`) shows what the plan wants. A protected card opens only after its
    // user and password were given. No card: the user is asked to pick one.
    void openSettings(const FoundCard &card, const SettingsSite &site, const PlanVerdict &verdict);
    // The MAC window of `card`; nothing opens without a card.
    void openMacRecord(const FoundCard &card);
    // The maintenance window, of `card` or of none. A card with conflicting replies
    // (see SiteWarning) opens none of the three: the message says why.
    void openMaintenance(const FoundCard &card);
    // The search a change asked for is on its way: the windows' marks are cleared.
    void clearRefreshMarks();

signals:
    void opened();
    void finished();
    void cardsMayHaveChanged();

private:
    void follow(CardWindow *window);
    // A card whose search brought conflicting replies gets no window that sends: says
    // why and returns true.
    bool refusedForReplies(const FoundCard &card);

    CardLink &m_link;
    QWidget *m_window;
    MessageShower m_showMessage;
    std::unique_ptr<SettingsDialog> m_settings;
    std::unique_ptr<MaintenanceWindow> m_maintenance;
    std::unique_ptr<MacRecordWindow> m_macRecord;
};
