#pragma once
// A site plan: the sheet `apply` reads (same columns, same reader), held to compare the
// cards of a search with it card by card: as planned, differs (which settings, planned
// and found), missing; and the cards the plan does not name.

#include "cardrequest.h"
#include "foundcard.h"
#include "provisioningsheet.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <optional>

// One setting that differs: its JSON name (dhcp, ip, mask, gateway, protected, user,
// password), the value planned and the value found ("true"/"false" for dhcp and
// protected; both empty for a password, which is never shown).
struct PlanDifference {
    QString field;
    QString planned;
    QString found;
};

struct PlanResult {
    enum Kind { AsPlanned, Differs, Missing, Unexpected };
    Kind kind = Missing;
    int line = 0;                        // the plan's line; 0 for an unexpected card
    QString serial;                      // as planned (Missing), else the card's
    QString mac;                         // as planned (Missing), else the card's
    std::optional<FoundCard> card;       // the card found (not for Missing)
    QVector<PlanDifference> differences; // Differs only
    SettingsChange planned;              // the row's settings (not for Unexpected)

    // as-planned, differs, missing, unexpected.
    QString name() const;
    // The fields that differ, by their JSON names, "ip, gateway".
    QString differingFields() const;
};

struct PlanComparison {
    QVector<PlanResult> results; // the plan's rows in order, then the unexpected cards
    QVector<SheetError> errors;  // rows that cannot be compared (a card found twice, a row
                                 // whose settings the rules refuse for its card)
    int count(PlanResult::Kind kind) const;
    // The serials of the missing cards (their MAC where the plan gives no serial).
    QStringList missing() const;
};

class SitePlan {
    Q_DECLARE_TR_FUNCTIONS(SitePlan)

public:
    // Reads a plan; its faults (layout, cells) are errors with their lines, as in apply.
    static SitePlan read(const QByteArray &bytes);

    bool isValid() const { return m_errors.isEmpty(); }
    const QVector<SheetError> &errors() const { return m_errors; }
    const QVector<CardRequest> &requests() const { return m_requests; }

    // Each planned card against the cards of one search.
    PlanComparison compare(const QVector<FoundCard> &cards) const;
    // The outcome of the row `request` for `card`, the one card it names: as planned or
    // differs, or the row's fault when the rules refuse its settings for the card.
    static PlanResult judge(const CardRequest &request, const FoundCard &card,
                            std::optional<SheetError> &fault);
    // The fault of a row naming a card that an earlier row, on `line`, already names.
    static QString alreadyPlanned(const FoundCard &card, int line);
    // The row that names `card`, when one does.
    std::optional<CardRequest> requestFor(const FoundCard &card) const;

private:
    QVector<SheetError> m_errors;
    QVector<CardRequest> m_requests;
};
