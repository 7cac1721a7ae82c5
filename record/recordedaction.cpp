/*
 * Translates RecordedAction's kinds and outcomes to and from the names the record stores, through
 * two fixed tables searched in order. kept() holds each field name against an allow-list and, for
 * any field not on it, replaces the values with an empty before and SET after, so only the field's
 * name and the fact that it was set survive.
 */
#include "recordedaction.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<RecordedAction::Kind, const char *>, 6> KIND_NAMES{{
    {RecordedAction::Kind::Settings, "settings"},
    {RecordedAction::Kind::PlanRow, "plan"},
    {RecordedAction::Kind::Reboot, "reboot"},
    {RecordedAction::Kind::FactoryReset, "factory-reset"},
    {RecordedAction::Kind::FirmwareUpload, "firmware"},
    {RecordedAction::Kind::MacWrite, "mac-write"},
}};

const std::array<std::pair<RecordedAction::Outcome, const char *>, 5> OUTCOME_NAMES{{
    {RecordedAction::Outcome::Verified, "verified"},
    {RecordedAction::Outcome::NotVerified, "not-verified"},
    {RecordedAction::Outcome::Refused, "refused"},
    {RecordedAction::Outcome::NoAnswer, "no-answer"},
    {RecordedAction::Outcome::Failed, "failed"},
}};

// Fields whose values are kept as given. Every other field keeps only that it was set.
const std::array<const char *, 10> OPEN_FIELDS{"ip",         "mask",     "gateway", "dhcp",
                                               "protection", "firmware", "mac",     "interface",
                                               "serial",     "user"};

// A value with no entry in the table gives an empty name rather than a failure.
template <typename Enum, std::size_t N>
QString nameIn(const std::array<std::pair<Enum, const char *>, N> &names, Enum value) {
    for (const auto &entry : names)
        if (entry.first == value)
            return QString::fromLatin1(entry.second);
    return QString();
}

template <typename Enum, std::size_t N>
bool valueIn(const std::array<std::pair<Enum, const char *>, N> &names, const QString &name,
             Enum *value) {
    // Matching is exact and case-sensitive; an unknown name returns false and leaves *value
    // untouched, so the caller's default stands.
    for (const auto &entry : names)
        if (name == QLatin1String(entry.second)) {
            *value = entry.first;
            return true;
        }
    return false;
}

} // namespace

const QString RecordedAction::SET = QStringLiteral("set");

QString RecordedAction::kindName(Kind kind) {
    return nameIn(KIND_NAMES, kind);
}
bool RecordedAction::kindFromName(const QString &name, Kind *kind) {
    return valueIn(KIND_NAMES, name, kind);
}
QString RecordedAction::outcomeName(Outcome outcome) {
    return nameIn(OUTCOME_NAMES, outcome);
}
bool RecordedAction::outcomeFromName(const QString &name, Outcome *outcome) {
    return valueIn(OUTCOME_NAMES, name, outcome);
}

QVector<FieldChange> RecordedAction::kept(const QVector<FieldChange> &fields) {
    QVector<FieldChange> result;
    result.reserve(fields.size());
    for (const FieldChange &change : fields) {
        bool open = false;
        for (const char *name : OPEN_FIELDS)
            open = open || change.field == QLatin1String(name);
        result.push_back(open ? change : FieldChange{change.field, QString(), SET});
    }
    return result;
}
