#pragma once
// What `apply`, `set` and the window's plan will do, worked out before anything is
// sent: for each row the card it names (found exactly once by the search), the card's
// settings now and the settings to write, or why nothing is sent to it (it has them
// already, it did not answer, its login is missing or wrong); and every fault that
// stops the whole run (the dialog's rules, a card not found or found twice, two rows
// for one card, two cards given one static address, an address another card listed
// will still have or this computer has).

#include "cardrequest.h"
#include "foundcard.h"
#include "provisioningsheet.h"
#include "settingsrules.h"

#include <QCoreApplication>
#include <QVector>

#include <optional>

// How a plan treats what a site applied in stages meets.
struct PlanOptions {
    // A card that already has its row's settings gets no command.
    bool leaveUnchanged = false;
    // A row whose card did not answer the search is held as missing, not a fault.
    bool allowMissing = false;
    // A login that does not match the card is a refusal, not a reason to skip it.
    bool refuseWrongLogin = false;
    // The login of the protected cards whose row gives none.
    std::optional<QString> loginUser;
    std::optional<QString> loginPassword;
};

struct PlanEntry {
    // Why nothing is sent to the card (None: its command goes).
    enum class Hold { None, Unchanged, Missing, NoLogin, WrongLogin, ConflictingReplies };

    int line = 0; // the sheet's line; 0 for a card named on the command line
    Hold hold = Hold::None;
    QString serial; // the card's serial and MAC text (for a missing card, as the row names it)
    QString mac;
    FoundCard card;              // no record for a missing card
    CardRecord before;           // the card's record as the search found it
    CardRecord after;            // the settings to write (the command's record)
    std::optional<QString> skip; // why the card is skipped for its login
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
                                  const QVector<FoundCard> &cards, const SettingsSite &site,
                                  const PlanOptions &options = PlanOptions());
    // Whether the login `user`/`password` lets the entry's command go (held for its
    // login before): the entry then goes, or is held for a wrong login.
    static void serveLogin(PlanEntry &entry, const QString &user, const QString &password);

    bool isValid() const { return m_errors.isEmpty(); }
    const QVector<SheetError> &errors() const { return m_errors; }
    const QVector<PlanEntry> &entries() const { return m_entries; }

private:
    // The entry of a row whose card did not answer.
    // The row `line` for `card`, which will then report `after`.
    static PlanEntry entryOf(int line, const FoundCard &card, const CardRecord &after);
    static PlanEntry missing(const CardRequest &request);
    // Why nothing goes to the entry's card, once its settings are known.
    static void hold(PlanEntry &entry, const CardRequest &request, const PlanOptions &options);
    static SheetError refusal(int line, const FoundCard &card, const SettingsProblem &problem);
    // The site rules on every entry (`changes` in their order); a refused entry is left
    // out and its fault listed.
    void checkSite(const QVector<SettingsChange> &changes, const SettingsSite &site);

    QVector<SheetError> m_errors;
    QVector<PlanEntry> m_entries;
};
