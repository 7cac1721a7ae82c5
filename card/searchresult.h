#pragma once
// One search on every usable interface at once.

#include "foundcard.h"
#include "linkerror.h"

#include <QVector>

struct SearchResult {
    int interfaces = 0;       // usable interfaces
    int reached = 0;          // interfaces the request went out on
    QVector<FoundCard> cards; // in order of first reply; a card (MAC and interface)
                              // that answers twice is one entry with its latest record,
                              // its replies counted and its other records kept
    LinkError error;          // the first failure, when there was one
    // Every interface the request could not go out on, with its failure (its text names
    // the interface; an empty name: the whole request).
    struct Failure {
        QString interfaceName;
        LinkError error;
    };
    QVector<Failure> failures;
};
