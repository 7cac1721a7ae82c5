#pragma once
// A throwaway PostgreSQL 15 server for the record's suites: made by initdb in a temporary
// folder, run by an unprivileged user (the suites run as root), listening on a Unix
// socket in that folder only, and stopped when the object goes, also after a failed
// check. Its login's password is in a password file of its own, which PGPASSFILE names
// for the suite's process: libpq reads it there, as it would ~/.pgpass. A server left by
// a suite that was killed is stopped by the next one that starts a server.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PostgresServer {
public:
    static constexpr const char *USER = "idevuva";
    static constexpr const char *PASSWORD = "Srv-Pw-4f1c9e";

    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // Empty when it runs; else what went wrong.
    QString start();
    void stop();
    bool running() const { return m_running; }
    // A new empty database and its address (postgresql://idevuva@FOLDER/NAME).
    QString newDatabase(const QString &name, QString *problem);
    QString url(const QString &database) const;
    QByteArray dump(const QString &database, QString *problem) const;
    // Runs one statement in `database` as the server's login (psql), its output.
    QString sql(const QString &database, const QString &statement, QString *problem) const;

    // Stops and removes the servers of suites that ended without stopping theirs (killed
    // at a timeout): each folder names the process that made it.
    static void sweep();

private:
    QString runAsServer(const QStringList &arguments) const;
    QString tool(const char *name) const;

    QTemporaryDir m_folder;
    bool m_running = false;
};
