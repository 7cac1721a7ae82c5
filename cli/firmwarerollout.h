#pragma once
// One firmware image to many cards found by a search: a few uploads at a time, each
// over its own connection, then a wait for each card to answer a search again with the
// version it runs. A slot stays taken until its card has its result, so that after the
// failures allowed nothing more is started while a card may be down.

#include "cardlink.h"
#include "firmwareupload.h"
#include "foundcard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

// One card of the run (or one name that no card answered to) and what became of it.
struct FirmwareTarget {
    enum class Result {
        Pending,     // not decided yet
        Verified,    // it came back (reporting the version expected, when one was given)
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

    // The result's name for scripts: verified, not-verified, failed, unchanged,
    // not-started, not-sent, not-found.
    static QString key(Result result);
};

class FirmwareRollout : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString image;                        // checked already
        qint64 imageSize = 0;                 // its size, for the progress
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

    // Called as bytes go out and cards end: bytes sent in all, cards with a result, of
    // the cards that get an upload.
    std::function<void(qint64 bytes, int done, int total)> onProgress;

    // The sentence for an upload that did not end well (the outcome's own wording).
    static QString outcomeText(FirmwareUpload::Outcome outcome);

private:
    struct Slot;

    void startMore();
    void uploadFinished(Slot *slot, FirmwareUpload::Outcome outcome);
    void searchAgain();
    void cardSeen(const FoundCard &card);
    void searchDone();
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
    QEventLoop *m_loop = nullptr;
};
