/*
 * Builds the key that tells cards apart and merges repeated replies for one card: the latest
 * record leads, earlier differing ones are kept latest first, and replies are summed.
 */
#include "foundcard.h"

#include "cardframe.h"

#include <algorithm>

QString FoundCard::key() const {
    return record ? keyOf(record->mac(), interfaceName) : QString();
}

QString FoundCard::keyOf(const MacAddress &mac, const QString &interfaceName) {
    // cardframe::cardKey's text, written straight into one string: every reply of a
    // large site makes one.
    constexpr char HEX[] = "0123456789ABCDEF";
    // Each byte takes three characters, two hex digits and a separator, the last separator being
    // '%', e.g. "02:5A:C3:90:00:0A%eth0".
    QString key(int(mac.size()) * 3 + interfaceName.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (std::size_t i = 0; i < mac.size(); ++i) {
        *out++ = QLatin1Char(HEX[mac[i] >> 4]);
        *out++ = QLatin1Char(HEX[mac[i] & 0x0F]);
        *out++ = QLatin1Char(i + 1 < mac.size() ? ':' : '%');
    }
    std::copy(interfaceName.constBegin(), interfaceName.constEnd(), out);
    return key;
}

void FoundCard::answeredAgain(const std::shared_ptr<CardRecord> &again, int moreReplies) {
    replies += moreReplies;
    if (!again || !record) {
        record = again;
        return;
    }
    const auto same = [&again](const std::shared_ptr<CardRecord> &known) {
        return known->record() == again->record();
    };
    if (same(record)) {
        record = again;
        return;
    }
    // The latest record leads; the one it replaces joins the others unless known.
    const auto known = std::find_if(otherRecords.begin(), otherRecords.end(), same);
    // The entry equal to `again` is removed so the new lead does not also sit among the others.
    if (known != otherRecords.end())
        otherRecords.erase(known);
    otherRecords.prepend(record);
    record = again;
}

void FoundCard::foundAgain(const FoundCard &later) {
    // Later's others are replayed oldest first and its record last, so its latest record ends up
    // leading; only that last call adds later.replies.
    for (auto other = later.otherRecords.crbegin(); other != later.otherRecords.crend(); ++other)
        answeredAgain(*other, 0);
    answeredAgain(later.record, later.replies);
}
