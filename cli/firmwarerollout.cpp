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
    QElapsedTimer since;   // from the end of the upload
    QString lastSeen;      // the version it last reported since then
};

QString FirmwareTarget::key(Result result) {
    switch (result) {
    case Result::Verified:
        return QStringLiteral("verified");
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

FirmwareRollout::FirmwareRollout(CardLink &link, Settings settings,
                                 QVector<FirmwareTarget> &targets)
    : m_link(link), m_settings(std::move(settings)), m_targets(targets) {}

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

bool FirmwareRollout::allDecided() const {
    return std::none_of(m_targets.begin(), m_targets.end(), [](const FirmwareTarget &target) {
        return target.result == FirmwareTarget::Result::Pending;
    });
}

void FirmwareRollout::startMore() {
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
        m_slots.push_back(std::move(slot));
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
            [this, slot, index, outcome] {
                finish(index, FirmwareTarget::Result::Failed, outcomeText(outcome));
                startMore();
            },
            Qt::QueuedConnection);
        return;
    }
    slot->percent = 100;
    slot->uploaded = true;
    slot->awaiting = true;
    slot->searchAfter = m_searchNumber;
    slot->since.start();
    reportProgress();
    searchAgain();
}

void FirmwareRollout::searchAgain() {
    if (m_searching)
        return;
    const bool anyAwaiting = std::any_of(m_slots.begin(), m_slots.end(),
                                         [](const auto &slot) { return slot->awaiting; });
    if (!anyAwaiting)
        return;
    m_searching = true;
    ++m_searchNumber;
    // A card's version counts only from a search it answered once, with one record: a
    // second sender for its MAC address could report any version.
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
    for (const auto &slot : m_slots) {
        if (!slot->awaiting || slot->searchAfter >= m_searchNumber)
            continue;
        FirmwareTarget &target = m_targets[slot->index];
        if (target.card->key() != card.key())
            continue;
        slot->lastSeen = card.record->firmwareVersion();
        target.after = slot->lastSeen;
        if (!m_settings.expectVersion || *m_settings.expectVersion == slot->lastSeen)
            slot->awaiting = false; // decided in searchDone(), outside the link's call
    }
}

void FirmwareRollout::searchDone() {
    m_searching = false;
    struct Decision {
        int index;
        FirmwareTarget::Result result;
        QString reason;
    };
    QVector<Decision> decided; // finish() takes the slot away: decided first, then ended
    for (const auto &slot : m_slots) {
        const FirmwareTarget &target = m_targets.at(slot->index);
        if (!slot->uploaded || target.result != FirmwareTarget::Result::Pending)
            continue;
        if (!slot->awaiting) {
            decided.push_back({slot->index, FirmwareTarget::Result::Verified, QString()});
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
    for (const Decision &decision : qAsConst(decided)) {
        if (decision.result == FirmwareTarget::Result::NotVerified)
            ++m_failures;
        finish(decision.index, decision.result, decision.reason);
    }
    startMore();
    searchAgain();
}

void FirmwareRollout::finish(int index, FirmwareTarget::Result result, const QString &reason) {
    FirmwareTarget &target = m_targets[index];
    target.result = result;
    target.reason = reason;
    const auto slot = std::find_if(m_slots.begin(), m_slots.end(),
                                   [index](const auto &s) { return s->index == index; });
    if (slot != m_slots.end()) {
        m_bytesDone += (*slot)->percent == 100 ? m_settings.imageSize
                                               : m_settings.imageSize * (*slot)->percent / 100;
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
        bytes += m_settings.imageSize * slot->percent / 100;
    onProgress(bytes, m_done, m_total);
}
