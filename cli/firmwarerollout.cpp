#include "firmwarerollout.h"

#include <QHostAddress>

#include <algorithm>

// One card under way: its upload, then its wait to be seen again.
struct FirmwareRollout::Slot {
    int index = -1;
    std::unique_ptr<FirmwareUpload> upload;
    int percent = 0;
    bool uploaded = false; // the upload ended well
    bool awaiting = false; // uploaded; waiting for the card to answer again
    int searchAfter = 0;   // only a search numbered above this one counts
    QElapsedTimer started; // from the start of the upload
    qint64 uploadMs = 0;   // how long the upload took
    QElapsedTimer since;   // from the end of the upload
    QString lastSeen;      // the version it last reported since then
};

QString FirmwareTarget::key(Result result) {
    switch (result) {
    case Result::Verified:
        return QStringLiteral("verified");
    case Result::Answered:
        return QStringLiteral("answered");
    case Result::NotVerified:
        return QStringLiteral("not-verified");
    case Result::Failed:
        return QStringLiteral("failed");
    case Result::Unchanged:
        return QStringLiteral("unchanged");
    case Result::NotStarted:
        return QStringLiteral("not-started");
    case Result::NotSent:
        return QStringLiteral("not-sent");
    case Result::NotFound:
        return QStringLiteral("not-found");
    case Result::Pending:
        break;
    }
    return QStringLiteral("pending");
}

bool FirmwareTarget::isGood(Result result) {
    return result == Result::Verified || result == Result::Answered || result == Result::Unchanged;
}

QStringList FirmwareTarget::keys() {
    QStringList names;
    for (Result result : {Result::Verified, Result::Answered, Result::NotVerified, Result::Failed,
                          Result::Unchanged, Result::NotStarted, Result::NotSent, Result::NotFound})
        names << key(result);
    return names;
}

FirmwareRollout::FirmwareRollout(CardLink &link, Settings settings,
                                 QVector<FirmwareTarget> &targets)
    : m_link(link), m_settings(std::move(settings)), m_targets(targets) {
    m_gather.setSingleShot(true);
    connect(&m_gather, &QTimer::timeout, this, &FirmwareRollout::searchAgain);
}

FirmwareRollout::~FirmwareRollout() = default;

QString FirmwareRollout::outcomeText(FirmwareUpload::Outcome outcome) {
    switch (outcome) {
    case FirmwareUpload::Outcome::Done:
        break;
    case FirmwareUpload::Outcome::CannotOpen:
    case FirmwareUpload::Outcome::InvalidHeader:
    case FirmwareUpload::Outcome::InvalidHash:
    case FirmwareUpload::Outcome::FileUnreadable:
    case FirmwareUpload::Outcome::FileChanged:
        return tr("the file changed or could not be read during the upload");
    case FirmwareUpload::Outcome::NoConnection:
        return tr("no connection to port %1").arg(FirmwareUpload::PORT);
    case FirmwareUpload::Outcome::CardError:
        return tr("the card reported an internal error");
    case FirmwareUpload::Outcome::ConnectionLost:
        return tr("the connection was lost during the upload");
    case FirmwareUpload::Outcome::Cancelled:
        return tr("the upload was stopped");
    case FirmwareUpload::Outcome::NoAnswer:
        return tr("the card did not answer every piece of the image");
    case FirmwareUpload::Outcome::TooSlow:
        return tr("the upload did not end within its deadline");
    }
    return QString();
}

void FirmwareRollout::run() {
    for (int i = 0; i < m_targets.size(); ++i) {
        if (m_targets.at(i).result == FirmwareTarget::Result::Pending)
            m_queue << i;
    }
    m_total = m_queue.size();
    if (m_total == 0)
        return;
    QEventLoop loop;
    m_loop = &loop;
    startMore();
    if (!allDecided())
        loop.exec();
    m_loop = nullptr;
}

void FirmwareRollout::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_gather.stop();
    QVector<int> uploading;
    QVector<int> awaiting;
    for (const auto &slot : m_slots) {
        // Its finished(Cancelled) is for nobody now: the result is given here.
        disconnect(slot->upload.get(), nullptr, this, nullptr);
        slot->upload->cancel();
        (slot->uploaded ? awaiting : uploading) << slot->index;
    }
    for (int index : qAsConst(uploading))
        finish(index, FirmwareTarget::Result::Failed,
               outcomeText(FirmwareUpload::Outcome::Cancelled));
    for (int index : qAsConst(awaiting))
        finish(index, FirmwareTarget::Result::NotVerified, tr("stopped before it answered"));
    for (int index : qAsConst(m_queue))
        finish(index, FirmwareTarget::Result::NotStarted, tr("not started: stopped"));
    m_queue.clear();
    if (m_loop != nullptr)
        m_loop->quit();
}

bool FirmwareRollout::allDecided() const {
    return std::none_of(m_targets.begin(), m_targets.end(), [](const FirmwareTarget &target) {
        return target.result == FirmwareTarget::Result::Pending;
    });
}

void FirmwareRollout::startMore() {
    if (m_stopped)
        return;
    while (!m_queue.isEmpty() && int(m_slots.size()) < m_settings.parallel &&
           m_failures < m_settings.maxFailures) {
        const int index = m_queue.takeFirst();
        auto slot = std::make_unique<Slot>();
        slot->index = index;
        slot->upload = std::make_unique<FirmwareUpload>();
        Slot *raw = slot.get();
        connect(raw->upload.get(), &FirmwareUpload::progress, this, [this, raw](int percent) {
            raw->percent = percent;
            reportProgress();
        });
        connect(raw->upload.get(), &FirmwareUpload::finished, this,
                [this, raw](FirmwareUpload::Outcome outcome) { uploadFinished(raw, outcome); });
        const FoundCard &card = *m_targets.at(index).card;
        raw->started.start();
        m_slots.push_back(std::move(slot));
        // The same bytes for every card: what was checked is what each card gets.
        raw->upload->start(m_settings.image, QHostAddress(quint32(card.record->ip())));
    }
    if (m_failures >= m_settings.maxFailures) {
        for (int index : qAsConst(m_queue))
            finish(index, FirmwareTarget::Result::NotStarted,
                   (m_settings.maxFailures == 1
                        ? tr("not started: %1 failure allowed, reached", "one failure")
                        : tr("not started: %1 failures allowed, reached", "several failures"))
                       .arg(m_settings.maxFailures));
        m_queue.clear();
    }
    if (m_loop != nullptr && allDecided())
        m_loop->quit();
}

void FirmwareRollout::uploadFinished(Slot *slot, FirmwareUpload::Outcome outcome) {
    if (outcome != FirmwareUpload::Outcome::Done) {
        ++m_failures;
        const int index = slot->index;
        // The upload object is still emitting: it goes once control is back in the loop.
        QMetaObject::invokeMethod(
            this,
            [this, index, outcome] {
                if (m_targets.at(index).result != FirmwareTarget::Result::Pending)
                    return; // stopped meanwhile
                finish(index, FirmwareTarget::Result::Failed, outcomeText(outcome));
                startMore();
                searchSoon(); // the cards that waited for this upload to end
            },
            Qt::QueuedConnection);
        return;
    }
    slot->percent = 100;
    slot->uploaded = true;
    slot->uploadMs = slot->started.elapsed();
    slot->awaiting = true;
    slot->searchAfter = m_searchNumber;
    slot->since.start();
    reportProgress();
    searchSoon();
}

void FirmwareRollout::searchSoon() {
    if (m_stopped || m_searching)
        return;
    const bool anyUploading = std::any_of(m_slots.begin(), m_slots.end(),
                                          [](const auto &slot) { return !slot->uploaded; });
    if (!anyUploading) {
        searchAgain();
        return;
    }
    // Uploads still run: the cards waiting hold their search for them, so that one
    // search serves them all; no longer than a waiting card's own upload took (uploads
    // started together end together), and at least a search window.
    qint64 hold = -1;
    for (const auto &slot : m_slots) {
        if (slot->awaiting)
            hold = std::max({hold, qint64(m_settings.searchWindow.count()), slot->uploadMs});
    }
    if (hold >= 0 && !m_gather.isActive())
        m_gather.start(int(std::min<qint64>(hold, m_settings.waitMs)));
}

void FirmwareRollout::searchAgain() {
    m_gather.stop();
    if (m_searching || m_stopped)
        return;
    const bool anyAwaiting = std::any_of(m_slots.begin(), m_slots.end(),
                                         [](const auto &slot) { return slot->awaiting; });
    if (!anyAwaiting)
        return;
    m_searching = true;
    ++m_searchNumber;
    m_replies.clear();
    // A card's version counts only from a search it answered once, with one record: a
    // second sender for its MAC address could report any version. Its replies are
    // gathered (cardSeen) and judged together (judge) once the search is over.
    m_link.searchAllAsync(
        this, [](const FoundCard &) {},
        [this](const SearchResult &result) {
            for (const FoundCard &card : result.cards) {
                if (card.answeredOnce())
                    cardSeen(card);
            }
            searchDone();
        },
        m_settings.searchWindow);
}

void FirmwareRollout::cardSeen(const FoundCard &card) {
    // Every reply of an awaited card is kept, and judged once the search is over.
    for (const auto &slot : m_slots) {
        if (slot->awaiting && slot->searchAfter < m_searchNumber &&
            m_targets.at(slot->index).card->key() == card.key()) {
            m_replies[card.key()] << card;
            return;
        }
    }
}

FirmwareTarget::Result FirmwareRollout::judge(const Slot &slot, const QVector<FoundCard> &replies,
                                              QString &seen) const {
    if (replies.isEmpty())
        return FirmwareTarget::Result::Pending;
    const FirmwareTarget &target = m_targets.at(slot.index);
    seen = replies.last().record->firmwareVersion();
    if (m_settings.expectVersion)
        return *m_settings.expectVersion == seen ? FirmwareTarget::Result::Verified
                                                 : FirmwareTarget::Result::Pending;
    // No version to expect: a version that changed shows the image took; the same one
    // shows only that the card is back.
    return seen != target.before ? FirmwareTarget::Result::Verified
                                 : FirmwareTarget::Result::Answered;
}

void FirmwareRollout::searchDone() {
    m_searching = false;
    if (m_stopped)
        return;
    struct Decision {
        int index;
        FirmwareTarget::Result result;
        QString reason;
    };
    QVector<Decision> decided; // finish() takes the slot away: decided first, then ended
    for (const auto &slot : m_slots) {
        FirmwareTarget &target = m_targets[slot->index];
        if (!slot->awaiting || target.result != FirmwareTarget::Result::Pending ||
            slot->searchAfter >= m_searchNumber)
            continue;
        QString seen;
        const FirmwareTarget::Result result =
            judge(*slot, m_replies.value(target.card->key()), seen);
        if (!seen.isNull()) {
            slot->lastSeen = seen;
            target.after = seen;
        }
        if (result == FirmwareTarget::Result::Answered) {
            slot->awaiting = false;
            decided.push_back({slot->index, result,
                               tr("reports the version it had before; give --expect-version "
                                  "to verify")});
        } else if (result != FirmwareTarget::Result::Pending) {
            slot->awaiting = false;
            decided.push_back({slot->index, result, QString()});
        } else if (slot->since.elapsed() >= m_settings.waitMs) {
            const int seconds = (m_settings.waitMs + 999) / 1000;
            decided.push_back(
                {slot->index, FirmwareTarget::Result::NotVerified,
                 slot->lastSeen.isNull()
                     ? tr("did not answer within %1 s").arg(seconds)
                     : tr("reports %1, not %2")
                           .arg(slot->lastSeen, m_settings.expectVersion.value_or(QString()))});
        }
    }
    m_replies.clear();
    for (const Decision &decision : qAsConst(decided)) {
        if (decision.result == FirmwareTarget::Result::NotVerified)
            ++m_failures;
        finish(decision.index, decision.result, decision.reason);
    }
    startMore();
    // The cards still waiting search again; those whose upload ended meanwhile too, with
    // the uploads still running gathered as after an upload.
    searchSoon();
}

void FirmwareRollout::finish(int index, FirmwareTarget::Result result, const QString &reason) {
    FirmwareTarget &target = m_targets[index];
    target.result = result;
    target.reason = reason;
    const qint64 imageSize = m_settings.image.size();
    const auto slot = std::find_if(m_slots.begin(), m_slots.end(),
                                   [index](const auto &s) { return s->index == index; });
    if (slot != m_slots.end()) {
        m_bytesDone += (*slot)->percent == 100 ? imageSize : imageSize * (*slot)->percent / 100;
        m_slots.erase(slot);
    }
    ++m_done;
    reportProgress();
}

void FirmwareRollout::reportProgress() {
    if (!onProgress)
        return;
    qint64 bytes = m_bytesDone;
    for (const auto &slot : m_slots)
        bytes += m_settings.image.size() * slot->percent / 100;
    onProgress(bytes, m_done, m_total);
}
