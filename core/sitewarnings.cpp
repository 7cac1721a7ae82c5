/*
 * Works out, for each card of a search, the warnings its row shows, and turns each into the
 * sentence the window displays. of() groups the cards by nonzero IP address so each card learns
 * the names of the others sharing its address; ofCard() then checks one card against its own
 * replies and this computer's networks. sentence() and name() only format a warning already built.
 */
#include "sitewarnings.h"

#include <QHash>

QString SiteWarning::name() const {
    switch (kind) {
    case ConflictingReplies:
        return QStringLiteral("conflicting-replies");
    case AddressConflict:
        return QStringLiteral("address-conflict");
    case ComputerAddress:
        return QStringLiteral("computer-address");
    case NoAddress:
        return QStringLiteral("no-address");
    case OutsideNetwork:
        return QStringLiteral("outside-network");
    }
    return QString();
}

QString SiteWarnings::cardName(const CardRecord &card) {
    return QStringLiteral("%1, MAC %2").arg(card.serialNumber(), card.macText());
}

QVector<QVector<SiteWarning>> SiteWarnings::of(const QVector<FoundCard> &cards,
                                               const HostNetworks &networks) {
    // Address 0 is kept out of the map, so cards without an address never conflict with one
    // another; they get NoAddress instead. Example: cards 0 and 2 on one address give byAddress[a]
    // = {0, 2}.
    QHash<quint32, QVector<int>> byAddress;
    for (int i = 0; i < cards.size(); ++i) {
        if (cards[i].record->ip() != 0)
            byAddress[cards[i].record->ip()].append(i);
    }
    QVector<QVector<SiteWarning>> all(cards.size());
    for (int i = 0; i < cards.size(); ++i) {
        QStringList others;
        // value() gives an empty list for an address not in the map (0), and the card's own index
        // is skipped; with {0, 2}, card 0 gets card 2's name and card 2 gets card 0's, while a
        // card alone on its address gets none.
        for (int other : byAddress.value(cards[i].record->ip())) {
            if (other != i)
                others << cardName(*cards[other].record);
        }
        all[i] = ofCard(cards[i], others, networks);
    }
    return all;
}

QVector<SiteWarning> SiteWarnings::ofCard(const FoundCard &found,
                                          const QStringList &othersOnAddress,
                                          const HostNetworks &networks) {
    const CardRecord &card = *found.record;
    const quint32 address = card.ip();
    QVector<SiteWarning> warnings;
    // Checked before the address, so a card with no address can still carry ConflictingReplies
    // beside NoAddress.
    if (found.hasConflictingReplies()) {
        QStringList others;
        for (const std::shared_ptr<CardRecord> &other : found.otherRecords)
            others << QStringLiteral("%1, IP %2").arg(other->serialNumber(), other->ipText());
        warnings << SiteWarning{SiteWarning::ConflictingReplies, others, {}, {}};
    }
    // The remaining checks all test an address, so a card without one ends here.
    if (address == 0) {
        warnings << SiteWarning{SiteWarning::NoAddress, {}, {}, {}};
        return warnings;
    }
    if (!othersOnAddress.isEmpty())
        warnings << SiteWarning{SiteWarning::AddressConflict, othersOnAddress, {}, {}};
    if (networks.isOwnAddress(address))
        warnings << SiteWarning{SiteWarning::ComputerAddress, {}, {}, {}};
    const QString &interfaceName = found.interfaceName;
    // Judged against the interface the card answered on; its name and networks text are stored so
    // sentence() can name them.
    if (!networks.reaches(interfaceName, address)) {
        warnings << SiteWarning{
            SiteWarning::OutsideNetwork, {}, interfaceName, networks.networksText(interfaceName)};
    }
    return warnings;
}

QString SiteWarnings::sentence(const SiteWarning &warning, const CardRecord &card) {
    switch (warning.kind) {
    case SiteWarning::ConflictingReplies:
        return tr("Atenção: respostas divergentes: nesta busca, o MAC %1 respondeu também como "
                  "%2. Não se sabe qual é a placa; nada é enviado a ela.")
            .arg(card.macText(), warning.others.join(QStringLiteral("; ")));
    case SiteWarning::AddressConflict:
        return tr("Atenção: o endereço IP %1 também é usado por %2.")
            .arg(card.ipText(), warning.others.join(QStringLiteral("; ")));
    case SiteWarning::ComputerAddress:
        return tr("Atenção: o endereço IP %1 é deste computador.").arg(card.ipText());
    case SiteWarning::NoAddress:
        return tr("Atenção: a placa ainda não tem endereço IP.");
    case SiteWarning::OutsideNetwork:
        return tr("Atenção: o endereço IP %1 está fora da rede deste computador em %2 (%3); a "
                  "página da placa pode não abrir. Use CONFIGURAR para dar a ela um endereço "
                  "desta rede.")
            .arg(card.ipText(), warning.interfaceName,
                 warning.networks.isEmpty() ? tr("sem endereço IPv4") : warning.networks);
    }
    return QString();
}
