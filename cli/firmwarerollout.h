#pragma once
// One firmware image to many cards found by a search: a few uploads at a time, each
// over its own connection, of the same bytes (read and checked once), then a wait for
// each card to answer a search again with the version it runs. A slot stays taken until
// its card has its result, so that after the failures allowed nothing more is started
// while a card may be down. One search serves every card that waits: a card whose upload
// ends while others still run waits for them (at most as long as its own upload took,
// at least a search window) before the search starts, and the cards' replies are
// gathered per card and judged when the search ends.

#include "cardlink.h"
#include "firmwareupload.h"
#include "foundcard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

// One card of the run (or one name that no card answered to) and what became of it.
struct FirmwareTarget {
    enum class Result {
        Pending,     // not decided yet
        Verified,    // it came back reporting the version expected (without one: another
                     // version than before)
        Answered,    // no version expected: it came back reporting the version it had
        NotVerified, // it came back with another version, or did not come back in time
        Failed,      // the upload itself failed
        Unchanged,   // it already reported the version expected: nothing sent
        NotStarted,  // the failures allowed were reached before its turn
        NotSent,     // a site warning (no address, outside the networks, ...): nothing sent
        NotFound,    // no card answered to the name given
    };

    std::optional<FoundCard> card; // none: NotFound
    QString named;                 // the name given on the command line (NotFound)
    QString before;                // the version it reported before
    QString after;                 // the version it reported after (empty: none seen)
    Result result = Result::Pending;
    QString reason; // why it is not Verified or Unchanged (empty otherwise)

    // The result's name for scripts: verified, answered, not-verified, failed,
    // unchanged, not-started, not-sent, not-found.
    static QString key(Result result);
    // Whether the result leaves the run's exit status at 0: verified, answered, unchanged.
    static bool isGood(Result result);
    // Every result's name, in the order of the JSON's counts.
    static QStringList keys();
};

class FirmwareRollout : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QByteArray image;                     // the image's bytes, checked already
                                              // (FirmwareImage::load): sent to every card
        std::optional<QString> expectVersion; // what a card reports once upgraded
        int parallel = 1;                     // cards at once
        int maxFailures = 1;                  // failed or not verified: no more started after
        int waitMs = 180000;                  // for a card to come back after its upload
        std::chrono::milliseconds searchWindow{1000}; // of each search while waiting
    };

    FirmwareRollout(CardLink &link, Settings settings, QVector<FirmwareTarget> &targets);
    ~FirmwareRollout() override;

    // Runs every Pending target to its result; returns when all have one.
    void run();
    // From the event loop run() turns (a stop signal): uploads under way are stopped
    // (failed), cards waiting are not verified, the others not started; run() returns.
    void stop();

    // Called as bytes go out and cards end: bytes sent in all, cards with a result, of
    // the cards that get an upload.
    std::function<void(qint64 bytes, int done, int total)> onProgress;

    // The sentence for an upload that did not end well (the outcome's own wording).
    static QString outcomeText(FirmwareUpload::Outcome outcome);

private:
    struct Slot;

    void startMore();
    void uploadFinished(Slot *slot, FirmwareUpload::Outcome outcome);
    // A search when a card waits for one: at once when no upload runs, else once they
    // have ended or the gathering time is over.
    void searchSoon();
    void searchAgain();
    void cardSeen(const FoundCard &card);
    void searchDone();
    // What a card's replies in one search say of it once uploaded: its result, or
    // Pending to wait on (`seen` then holds the version reported, if any).
    FirmwareTarget::Result judge(const Slot &slot, const QVector<FoundCard> &replies,
                                 QString &seen) const;
    void finish(int index, FirmwareTarget::Result result, const QString &reason = QString());
    void reportProgress();
    bool allDecided() const;

    CardLink &m_link;
    const Settings m_settings;
    QVector<FirmwareTarget> &m_targets;
    std::vector<std::unique_ptr<Slot>> m_slots;
    QVector<int> m_queue; // targets still to start, in order
    int m_failures = 0;
    int m_total = 0;
    int m_done = 0;
    qint64 m_bytesDone = 0; // of the uploads that ended
    bool m_searching = false;
    int m_searchNumber = 0; // which search runs; a reply counts only from a later one
    QHash<QString, QVector<FoundCard>> m_replies; // of the search under way, by card key
    QTimer m_gather; // how long waiting cards hold their search for uploads under way
    bool m_stopped = false;
    QEventLoop *m_loop = nullptr;
};
