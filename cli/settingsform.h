#pragma once
// A card's network and access settings as the settings dialog edits them: filled from
// the card's record, changed by what the user gives, checked by the dialog's rules
// before anything is sent, and made into the record of the network-settings command.
// (The window's dialog keeps the same rules in settings/; this copy needs no widgets.)

#include "upsdevice.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

// What the user asks to change; everything left out keeps the card's value.
struct SettingsChange {
    std::optional<bool> dhcp; // true: DHCP, false: static addressing
    QString ip;               // static addressing: an empty text keeps the card's value
    QString mask;
    QString gateway;
    std::optional<bool> protection; // true: the user and password below, false: none
    QString user;
    QString password;
};

class SettingsForm {
    Q_DECLARE_TR_FUNCTIONS(SettingsForm)

public:
    // The form as the dialog opens it for `card`.
    explicit SettingsForm(const upsdevice &card);

    // Applies the change and checks the result; the reason when the dialog would not
    // send it (or when a rule of the command line is broken).
    std::optional<QString> apply(const SettingsChange &change);

    // The command's record (all zero but the settings); valid after apply() passed.
    DeviceRecord outgoing() const { return m_outgoing.record(); }
    const upsdevice &outgoingDevice() const { return m_outgoing; }

    // The differences between what the command wrote and what a card now reports,
    // one short text each; empty when the card reports what was written.
    static QStringList differences(const upsdevice &written, const upsdevice &reported);
    // The settings a command with `written` changes on a card that reports `before`,
    // by their JSON names (dhcp, ip, mask, gateway, protected, user, password); empty
    // when the card already has them. Addresses count only for static addressing, user
    // and password only for a protected card, as in differences().
    static QStringList changedSettings(const upsdevice &before, const upsdevice &written);
    // "DHCP" or "IP/MASK via GATEWAY", and the access: "open" or "protected (user U)".
    static QString describe(const upsdevice &settings);

    // The dialog's address rule: four decimal numbers 0..255 of one to three digits
    // separated by single full stops, as a whole text.
    static bool isAddress(const QString &text);

private:
    upsdevice m_card;
    bool m_dhcp = false;
    QString m_ip;
    QString m_mask;
    QString m_gateway;
    bool m_protection = false;
    QString m_user;
    QString m_password;
    upsdevice m_outgoing;
};
