#pragma once
// What `apply` and `set` will do, worked out before anything is sent: for each row
// the card it names (found exactly once by the search), the card's settings now and
// the settings to write, or why the card is skipped; and every fault that stops the
// whole run (the dialog's rules, a card not found or found twice, two rows for one
// card, two cards given one static address).

#include "cardlink.h"
#include "cardrequest.h"
#include "provisioningsheet.h"
#include "settingsrules.h"

#include <QCoreApplication>
#include <QVector>

#include <optional>

struct PlanEntry {
    int line = 0; // the sheet's line; 0 for a card named on the command line
    FoundCard card;
    upsdevice before;            // the card's record as the search found it
    upsdevice after;             // the settings to write (the command's record)
    std::optional<QString> skip; // why nothing is sent to this card
};

class ProvisioningPlan {
    Q_DECLARE_TR_FUNCTIONS(ProvisioningPlan)

public:
    // Matches every request with the cards of one search and checks it.
    static ProvisioningPlan build(const QVector<CardRequest> &requests,
                                  const QVector<FoundCard> &cards);

    bool isValid() const { return m_errors.isEmpty(); }
    const QVector<SheetError> &errors() const { return m_errors; }
    const QVector<PlanEntry> &entries() const { return m_entries; }

private:
    QVector<SheetError> m_errors;
    QVector<PlanEntry> m_entries;
};
