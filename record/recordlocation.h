#pragma once
// Where the record is: off, a SQLite file, or a PostgreSQL database given as
// postgresql://USER@HOST[:PORT]/DB[?sslmode=MODE]. The password of a PostgreSQL record
// comes only from libpq's own password file (~/.pgpass, or the one PGPASSFILE names):
// a URL that carries one, or any other parameter, is refused.

#include "recordresult.h"

#include <QCoreApplication>
#include <QString>

class RecordLocation {
    Q_DECLARE_TR_FUNCTIONS(RecordLocation)

public:
    enum class Engine { Off, Sqlite, Postgres };

    // "off", a URL, or a path. An empty text is the default file.
    static RecordResult<RecordLocation> parse(const QString &text);
    static RecordLocation off() { return RecordLocation(); }
    static RecordLocation file(const QString &path);
    // $XDG_DATA_HOME/idevuva/record.sqlite ($HOME/.local/share when XDG_DATA_HOME is unset
    // or not absolute).
    static QString defaultPath();

    Engine engine() const { return m_engine; }
    bool isOff() const { return m_engine == Engine::Off; }
    QString path() const { return m_path; } // Sqlite
    QString user() const { return m_user; }
    QString host() const { return m_host; } // a name, an address, or a socket's folder
    int port() const { return m_port; }
    QString database() const { return m_database; }
    QString sslMode() const { return m_sslMode; }
    // The file's path, or the URL without anything secret: how the user is told of it.
    QString displayName() const;

private:
    static RecordResult<RecordLocation> parseUrl(const QString &text);
    static bool parseQuery(const QString &query, RecordLocation *location, QString *problem);

    Engine m_engine = Engine::Off;
    QString m_path;
    QString m_user;
    QString m_host;
    int m_port = 5432;
    QString m_database;
    QString m_sslMode;
};
