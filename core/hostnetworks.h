#pragma once
// This computer's IPv4 networks, by interface: what the site checks compare a card's
// address with. Read from the system (no capture needed) or built by hand for a test.

#include <QHash>
#include <QString>
#include <QVector>

// One address of an interface with its prefix length: 10.203.0.1/24.
struct Ipv4Network {
    quint32 address = 0;
    int prefix = 0;

    quint32 mask() const { return prefix <= 0 ? 0 : ~quint32(0) << (32 - prefix); }
    bool contains(quint32 other) const { return (other & mask()) == (address & mask()); }
    bool operator==(const Ipv4Network &other) const {
        return address == other.address && prefix == other.prefix;
    }
    // The network as a.b.c.d/n, the address's host part cleared: 10.203.0.0/24.
    QString text() const;
};

class HostNetworks {
public:
    // Every interface's IPv4 addresses as the system reports them now.
    static HostNetworks fromSystem();

    void add(const QString &interfaceName, Ipv4Network network);

    QVector<Ipv4Network> networksOf(const QString &interfaceName) const;
    // The networks of an interface as "a.b.c.d/n, ..."; empty when it has none.
    QString networksText(const QString &interfaceName) const;
    // True when `address` is in one of the interface's networks.
    bool reaches(const QString &interfaceName, quint32 address) const;
    // True when `address` is one of this computer's addresses, on any interface.
    bool isOwnAddress(quint32 address) const;

    bool operator==(const HostNetworks &other) const { return m_networks == other.m_networks; }

private:
    QHash<QString, QVector<Ipv4Network>> m_networks;
    QHash<QString, QString> m_texts; // networksText(), by interface
};
