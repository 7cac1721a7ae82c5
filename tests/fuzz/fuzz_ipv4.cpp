// Typed addresses: the fields' pattern and the dotted-text parse agree on what a whole
// address is, and a parsed address prints back as the same numbers.

#include "cardrecord.h"
#include "ipv4validator.h"
#include "settingsrules.h"

#include <QRegExpValidator>
#include <QStringList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static QRegExpValidator *validator = Ipv4Validator::createValidator(nullptr);
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    const bool complete = SettingsRules::isAddress(text);
    const std::optional<std::uint32_t> parsed = CardRecord::parseIpv4(text);
    if (complete != parsed.has_value())
        std::abort();
    int position = 0;
    const QValidator::State state = validator->validate(text, position);
    if ((state == QValidator::Acceptable) != complete)
        std::abort();
    if (parsed) {
        const QStringList given = text.split(QLatin1Char('.'));
        const QStringList shown = CardRecord::ipv4ToText(*parsed).split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i) {
            if (given.at(i).toInt() != shown.at(i).toInt())
                std::abort();
        }
    }
    return 0;
}
