/*
 * Keeps this computer's IPv4 networks by interface, filled from the system or by add() calls, and
 * answers the site checks' lookups. add() keeps two hashes in step, the networks and their joined
 * text, so networksText() is a single lookup. reaches() compares masked addresses with one
 * interface's networks, while isOwnAddress() compares whole addresses across every interface.
 */
#include "hostnetworks.h"

#include "cardrecord.h"

#include <QNetworkInterface>
#include <QStringList>

QString Ipv4Network::text() const {
    return QStringLiteral("%1/%2").arg(CardRecord::ipv4ToText(address & mask())).arg(prefix);
}

HostNetworks HostNetworks::fromSystem() {
    HostNetworks networks;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            // IPv6 entries are left out, so an interface with only IPv6 addresses gets no entry at
            // all.
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Qt gives a prefix length of -1 when it cannot tell one; that is taken as /32, the
            // address alone.
            const int prefix = entry.prefixLength();
            networks.add(interface.name(),
                         Ipv4Network{entry.ip().toIPv4Address(), prefix < 0 ? 32 : prefix});
        }
    }
    return networks;
}

void HostNetworks::add(const QString &interfaceName, Ipv4Network network) {
    // A network added twice is listed twice, both in the list and in the text.
    m_networks[interfaceName].append(network);
    // Written once here: a site check asks for it for every card outside the network.
    QString &text = m_texts[interfaceName];
    if (!text.isEmpty())
        text += QStringLiteral(", ");
    text += network.text();
}

QVector<Ipv4Network> HostNetworks::networksOf(const QString &interfaceName) const {
    return m_networks.value(interfaceName);
}

QString HostNetworks::networksText(const QString &interfaceName) const {
    return m_texts.value(interfaceName);
}

bool HostNetworks::reaches(const QString &interfaceName, quint32 address) const {
    for (const Ipv4Network &network : m_networks.value(interfaceName)) {
        if (network.contains(address))
            return true;
    }
    return false;
}

bool HostNetworks::isOwnAddress(quint32 address) const {
    for (const QVector<Ipv4Network> &networks : m_networks) {
        for (const Ipv4Network &network : networks) {
            if (network.address == address)
                return true;
        }
    }
    return false;
}
