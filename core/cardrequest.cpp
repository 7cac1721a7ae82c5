#include "cardrequest.h"

std::optional<bool> CardRequest::parseYesNo(const QString &text, bool &ok) {
    ok = true;
    const QString value = text.trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;
    if (value == QLatin1String("sim") || value == QLatin1String("yes") ||
        value == QLatin1String("1"))
        return true;
    if (value == QString::fromUtf8("não") || value == QLatin1String("nao") ||
        value == QLatin1String("no") || value == QLatin1String("0"))
        return false;
    ok = false;
    return std::nullopt;
}

QVector<CardRequest> CardRequest::fromSheet(const QVector<SheetRow> &rows,
                                            QVector<SheetError> &errors) {
    QVector<CardRequest> requests;
    for (const SheetRow &row : rows) {
        CardRequest request;
        request.line = row.line;
        request.serial = row.serial;
        request.mac = row.mac.trimmed();
        bool ok = true;
        request.change.dhcp = parseYesNo(row.dhcp, ok);
        if (!ok) {
            errors << SheetError{
                row.line, tr("dhcp \"%1\" is not one of sim, não, yes, no, 1, 0").arg(row.dhcp)};
            continue;
        }
        // An empty cell keeps the card's value.
        const auto given = [](const QString &cell) {
            return cell.isEmpty() ? std::nullopt : std::optional<QString>(cell);
        };
        request.change.ip = given(row.ip.trimmed());
        request.change.mask = given(row.mask.trimmed());
        request.change.gateway = given(row.gateway.trimmed());
        request.change.user = given(row.user);
        request.change.password = given(row.password);
        // A login user with its password cell left empty (as a sheet written by the
        // program leaves it to the installer) gives no password: the login's password
        // is asked for, or comes from --login for that user.
        if (row.hasLogin) {
            request.loginUser = row.loginUser;
            if (!row.loginPassword.isEmpty() || row.loginUser.isEmpty())
                request.loginPassword = row.loginPassword;
        }
        requests << request;
    }
    return requests;
}
