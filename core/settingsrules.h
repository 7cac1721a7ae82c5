#pragma once
// The one rule set for a card's network and access settings, for the settings dialog
// and the command line alike: what the user asks is laid over the card's settings,
// checked in one order (addressing, then access), and made into the record of the
// network-settings command, or refused with the first failing field and its reason.

#include "cardrecord.h"
#include "foundcard.h"
#include "hostnetworks.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

// What the user asks to change. Whatever is left out (nullopt) keeps the card's value;
// a text given empty is an empty entry, which the rules refuse where one is needed.
struct SettingsChange {
    std::optional<bool> dhcp; // true: DHCP, false: static addressing
    std::optional<QString> ip;
    std::optional<QString> mask;
    std::optional<QString> gateway;
    std::optional<bool> protection; // true: the user and password below, false: none
    std::optional<QString> user;
    std::optional<QString> password;
    // The password typed a second time, where a form asks for it.
    std::optional<QString> passwordRepeat;
};

// Why a change is refused, and the field it is about.
struct SettingsProblem {
    enum Kind {
        DhcpWithAddress,     // DHCP and a static address asked for at once
        OpenWithCredentials, // no protection, and a user or password given
        AddressEmpty,        // static addressing with an empty address, mask or gateway
        NotAnAddress,        // a text that is not four decimal numbers 0..255
        CredentialsEmpty,    // protection with an empty user or password
        PasswordsDiffer,     // the password and its repetition differ
        CredentialTooLong,   // a user or password of more than 12 bytes (UTF-8)
        CredentialNotText,   // a user or password with a control character (NUL among
                             // them) or with bytes that are not UTF-8
        MaskInvalid,         // a mask that is not contiguous, or /0, /31, /32
        AddressInvalid,      // 0.0.0.0, the subnet's network or broadcast address,
                             // loopback, multicast or reserved
        GatewayOutside,      // a gateway outside the address's subnet, or the address
        AddressInUse,        // an address another listed card has
        ComputerAddress,     // an address of this computer
    };
    Kind kind = AddressEmpty;
    QString field;  // "ip", "mask", "gateway", "user" or "password"; empty for the whole
    QString value;  // the text refused, for an address; never a password
    QString holder; // AddressInUse: the card that has the address ("SERIAL, MAC M")

    // The sentence the user reads.
    QString text() const;
    // The same after the field and the text refused: `ip "300.1.1.1": ...`, `user: ...`.
    QString textWithField() const;
};

// What the rules know of the site around a card: the cards the last search listed and
// this computer's networks. With it, an address another card has or this computer has
// is refused too.
struct SettingsSite {
    QVector<FoundCard> cards;
    HostNetworks networks;
};

class SettingsRules {
    Q_DECLARE_TR_FUNCTIONS(SettingsRules)

public:
    struct Outcome {
        std::optional<SettingsProblem> problem;
        CardRecord outgoing; // the command's record (all zero but the settings), when no problem
    };
    // `change` laid over `card`'s settings and checked.
    static Outcome check(const CardRecord &card, const SettingsChange &change);
    // The same, and a new static address is checked against the site: neither another
    // listed card's (the card itself is told apart by its key) nor this computer's.
    static Outcome check(const FoundCard &card, const SettingsChange &change,
                         const SettingsSite &site);

    // When the card, given `written`, leaves this computer's networks on the interface it
    // answered on: the sentence the success message adds. Nothing for DHCP or an
    // address inside.
    static std::optional<QString> outsideNote(const FoundCard &card, const CardRecord &written,
                                              const HostNetworks &networks);
    // A mask is usable when its ones are contiguous and it leaves room for hosts: /1 to /30.
    static bool isUsableMask(quint32 mask);

    // The text rule of a user or password: no control character (NUL, line breaks,
    // escapes, C1 controls), no half of a surrogate pair, and no replacement character
    // (what a decoder leaves in place of bytes that were not UTF-8).
    static bool isCredentialText(const QString &text);
    // The same rule on the bytes read for a user or password, before they are made
    // text (a conversion may cut them at a NUL or replace what is not UTF-8): valid
    // UTF-8 without control characters.
    static bool isCredentialBytes(const QByteArray &utf8);
    // A user or password read as bytes (a file, standard input), made text when the
    // rule above lets it through; otherwise the problem, about `field`.
    struct Credential {
        QString text;
        std::optional<SettingsProblem> problem;
    };
    static Credential credentialFromBytes(const QString &field, const QByteArray &utf8);

    // The address rule: four decimal numbers 0..255 of one to three digits separated by
    // single full stops, as a whole text ("192.168." and "1.2.3" are not addresses).
    static bool isAddress(const QString &text);
    // The same rule as a pattern (Qt's classic syntax), for the address fields' validators.
    static QString addressPattern();

    // The differences between what the command wrote and what a card now reports, one
    // short text each; empty when the card reports what was written.
    static QStringList differences(const CardRecord &written, const CardRecord &reported);
    // The settings a command with `written` changes on a card that reports `before`,
    // by their JSON names (dhcp, ip, mask, gateway, protected, user, password); empty
    // when the card already has them. Addresses count only for static addressing, user
    // and password only for a protected card, as in differences().
    static QStringList changedSettings(const CardRecord &before, const CardRecord &written);
    // "DHCP" or "IP/MASK via GATEWAY", and the access: "open" or "protected (user U)".
    static QString describe(const CardRecord &settings);
};
