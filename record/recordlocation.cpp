#include "recordlocation.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const QStringList SSL_MODES{QStringLiteral("disable"),   QStringLiteral("allow"),
                            QStringLiteral("prefer"),    QStringLiteral("require"),
                            QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

QString decoded(const QString &text) {
    // Decoding is applied to each part after splitting, so an encoded "@", "/" or ":" inside a
    // user, host or database name does not move the split points.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

RecordLocation RecordLocation::file(const QString &path) {
    RecordLocation location;
    location.m_engine = Engine::Sqlite;
    location.m_path = QFileInfo(path).absoluteFilePath();
    return location;
}

QString RecordLocation::defaultPath() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/idevuva/record.sqlite");
}

RecordResult<RecordLocation> RecordLocation::parse(const QString &text) {
    if (text.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
        return {off(), QString()};
    if (text.startsWith(QLatin1String("postgresql://")) ||
        text.startsWith(QLatin1String("postgres://")))
        return parseUrl(text);
    if (text.contains(QLatin1String("://")))
        return RecordResult<RecordLocation>::failed(
            tr("%1 is neither a file nor a postgresql:// address").arg(text));
    return {file(text.isEmpty() ? defaultPath() : text), QString()};
}

RecordResult<RecordLocation> RecordLocation::parseUrl(const QString &text) {
    using Result = RecordResult<RecordLocation>;
    RecordLocation location;
    location.m_engine = Engine::Postgres;
    // Everything after the first "://", so both accepted schemes reach the same parsing.
    QString rest = text.mid(text.indexOf(QLatin1String("://")) + 3);
    const int queryStart = rest.indexOf(QLatin1Char('?'));
    QString problem;
    if (queryStart >= 0 && !parseQuery(rest.mid(queryStart + 1), &location, &problem))
        return Result::failed(problem);
    // left(-1) keeps the whole text, so a URL with no "?" is unchanged here.
    rest = rest.left(queryStart);
    const int slash = rest.indexOf(QLatin1Char('/'));
    QString authority = rest.left(slash);
    location.m_database = slash < 0 ? QString() : decoded(rest.mid(slash + 1));
    // The last "@" splits user from host; with none, at is -1, the user is empty and mid(0) leaves
    // the whole authority as host, which then fails the empty-user check below.
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    const QString userInfo = at < 0 ? QString() : authority.left(at);
    if (userInfo.contains(QLatin1Char(':')))
        return Result::failed(tr("A record's address carries no password: put it in "
                                 "~/.pgpass, or in the file PGPASSFILE names"));
    location.m_user = decoded(userInfo);
    QString hostPort = authority.mid(at + 1);
    const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
    // A trailing "]" means the last colon belongs to a bracketed IPv6 address with no port, e.g.
    // "[::1]"; "[::1]:6543" ends in a digit, so its port is split off first.
    if (colon >= 0 && !hostPort.endsWith(QLatin1Char(']'))) {
        bool number = false;
        location.m_port = hostPort.mid(colon + 1).toInt(&number);
        if (!number || location.m_port < 1 || location.m_port > 65535)
            return Result::failed(tr("%1: the port is not a number from 1 to 65535").arg(text));
        hostPort = hostPort.left(colon);
    }
    if (hostPort.startsWith(QLatin1Char('[')) && hostPort.endsWith(QLatin1Char(']')))
        hostPort = hostPort.mid(1, hostPort.size() - 2);
    location.m_host = decoded(hostPort);
    // The port keeps its default of 5432 when none is given; user, host and database are all
    // required.
    if (location.m_user.isEmpty() || location.m_host.isEmpty() || location.m_database.isEmpty())
        return Result::failed(
            tr("%1 is not postgresql://USER@HOST[:PORT]/DB[?sslmode=MODE]").arg(text));
    return {location, QString()};
}

bool RecordLocation::parseQuery(const QString &query, RecordLocation *location, QString *problem) {
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        const QString value = decoded(pair.section(QLatin1Char('='), 1));
        if (name != QLatin1String("sslmode")) {
            *problem = tr("a record's address takes sslmode only, not %1").arg(name);
            return false;
        }
        if (!SSL_MODES.contains(value)) {
            *problem =
                tr("sslmode is one of %1, not %2").arg(SSL_MODES.join(QLatin1String(", ")), value);
            return false;
        }
        // A repeated sslmode takes the last valid value.
        location->m_sslMode = value;
    }
    return true;
}

QString RecordLocation::displayName() const {
    switch (m_engine) {
    case Engine::Off:
        return QStringLiteral("off");
    case Engine::Sqlite:
        return m_path;
    case Engine::Postgres:
        break;
    }
    // A host containing a colon gets its brackets back so its colons are not read as the port
    // separator.
    const QString host =
        m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(m_user, host).arg(m_port).arg(m_database);
}
