#pragma once
// A card's site warnings in a few words of the user's language, for the lines a person
// reads (list's table, watch's text lines); JSON and CSV keep the stable names.

#include "sitewarnings.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

class WarningWords {
    Q_DECLARE_TR_FUNCTIONS(WarningWords)

public:
    // "conflicting replies", "conflict", "computer's address", "no address", "outside network".
    static QString of(const SiteWarning &warning);
    // The same for a warning's stable name ("outside-network"); an unknown name as it is.
    static QString ofName(const QString &name);
    // Every warning of a card, separated by commas; empty for none.
    static QString list(const QVector<SiteWarning> &warnings);
    static QString list(const QStringList &names);
    // Every warning of a card in words, the cards that share its address named as the
    // window's details name them: "conflict (with SN-B, MAC M), outside network".
    static QString detailed(const QVector<SiteWarning> &warnings);
};
