#pragma once
// What `apply` and `set` will do, worked out before anything is sent: for each row
// the card it names (found exactly once by the search), the card's settings now and
// the settings to write, or why the card is skipped; and every fault that stops the
// whole run (the dialog's rules, a card not found or found twice, two rows for one
// card, two cards given one static address, an address another card listed will still
// have or this computer has).

#include "cardrequest.h"
#include "foundcard.h"
#include "provisioningsheet.h"
#include "settingsrules.h"

#include <QCoreApplication>
#include <QVector>

#include <optional>

struct PlanEntry {
    int line = 0; // the sheet's line; 0 for a card named on the command line
    FoundCard card;
    CardRecord before;           // the card's record as the search found it
    CardRecord after;            // the settings to write (the command's record)
    std::optional<QString> skip; // why nothing is sent to this card
    // The card will be outside this computer's networks on its interface (what the
    // result adds on success).
    std::optional<QString> outsideNote;
};

class ProvisioningPlan {
    Q_DECLARE_TR_FUNCTIONS(ProvisioningPlan)

public:
    // Matches every request with `cards` (those of one search the rows may name) and
    // checks it; once the whole plan is known, each new static address against the
    // cards `site` lists (as the plan leaves them) and this computer's addresses.
    static ProvisioningPlan build(const QVector<CardRequest> &requests,
                                  const QVector<FoundCard> &cards, const SettingsSite &site);

    bool isValid() const { return m_errors.isEmpty(); }
    const QVector<SheetError> &errors() const { return m_errors; }
    const QVector<PlanEntry> &entries() const { return m_entries; }

private:
    static SheetError refusal(int line, const FoundCard &card, const SettingsProblem &problem);
    // The site rules on every entry (`changes` in their order); a refused entry is left
    // out and its fault listed.
    void checkSite(const QVector<SettingsChange> &changes, const SettingsSite &site);

    QVector<SheetError> m_errors;
    QVector<PlanEntry> m_entries;
};
