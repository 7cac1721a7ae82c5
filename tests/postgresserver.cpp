/*
 * Runs a throwaway PostgreSQL cluster for tests. start() checks for the server account and the
 * binaries, sweeps folders left by dead suites, and writes an owner pid file and a password file.
 * It then hands the temporary folder to the server account and runs initdb and pg_ctl through
 * runuser as that account. Once the server listens on the folder's socket, start() writes a pgpass
 * file and points PGPASSFILE at it, so that psql and pg_dump started by this process log in
 * without a prompt. sql(), newDatabase() and dump() use the folder as their host, and stop() shuts
 * the server down only if start() got as far as setting m_running.
 */
#include "postgresserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr const char *SERVER_USER = "nobody";
constexpr const char *BINARIES = "/usr/lib/postgresql/15/bin/";

// Waits up to 60 s and returns an empty string only for a normal exit with code 0. Otherwise,
// timeouts included, it returns the program name followed by its stderr and stdout, so callers
// treat any non-empty result as the failure message.
QString ran(QProcess &process, const QString &program) {
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + QStringLiteral(": ") +
               QString::fromLocal8Bit(process.readAllStandardError()) +
               QString::fromLocal8Bit(process.readAllStandardOutput());
    return QString();
}

// True only when chown succeeds in giving the path to the account's uid and gid.
bool giveTo(const QString &path, const passwd *user) {
    return ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
}

} // namespace

// QTemporaryDir replaces the trailing XXXXXX with a unique suffix; the pgrecord- prefix is the
// pattern sweep() lists.
PostgresServer::PostgresServer()
    : m_folder(QDir::tempPath() + QStringLiteral("/pgrecord-XXXXXX")) {}

PostgresServer::~PostgresServer() {
    stop();
}

void PostgresServer::sweep() {
    const QDir temporary(QDir::tempPath());
    for (const QString &name : temporary.entryList({QStringLiteral("pgrecord-*")}, QDir::Dirs)) {
        const QString folder = temporary.filePath(name);
        // A folder without a readable owner file is skipped, so one whose start() failed before
        // writing that file stays on disk.
        QFile owner(folder + QStringLiteral("/owner"));
        if (!owner.open(QIODevice::ReadOnly))
            continue;
        const pid_t pid = pid_t(owner.readAll().trimmed().toLongLong());
        // Signal 0 only probes the pid. Success, or any error other than ESRCH such as EPERM,
        // means the process may still exist, so only a pid that surely no longer exists leads to
        // cleanup. An unparsable pid reads as 0 and is skipped too.
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // its suite still runs
        // The stop's outcome is not checked, because the folder is removed next whether or not a
        // server was still running there.
        QProcess stop;
        stop.start(QStringLiteral("runuser"),
                   {QStringLiteral("-u"), QString::fromLatin1(SERVER_USER), QStringLiteral("--"),
                    QString::fromLatin1(BINARIES) + QStringLiteral("pg_ctl"), QStringLiteral("-D"),
                    folder + QStringLiteral("/data"), QStringLiteral("-m"),
                    QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
        stop.waitForFinished(60000);
        QDir(folder).removeRecursively();
    }
}

QString PostgresServer::tool(const char *name) const {
    return QString::fromLatin1(BINARIES) + QString::fromLatin1(name);
}

// Prefixes runuser -u SERVER_USER -- so the command runs as the server account; the first argument
// names the program in any failure message.
QString PostgresServer::runAsServer(const QStringList &arguments) const {
    QProcess process;
    QStringList all{QStringLiteral("-u"), QString::fromLatin1(SERVER_USER), QStringLiteral("--")};
    process.start(QStringLiteral("runuser"), all + arguments);
    return ran(process, arguments.value(0));
}

QString PostgresServer::start() {
    const passwd *user = ::getpwnam(SERVER_USER);
    // Later steps chown to this account, so a missing account is reported before anything is
    // written.
    if (!m_folder.isValid() || !user)
        return QStringLiteral("no temporary folder, or no user %1").arg(SERVER_USER);
    if (!QFile::exists(tool("initdb")))
        return QStringLiteral("%1 is missing: install postgresql-15 (setup.sh does)")
            .arg(tool("initdb"));
    // Sweeping runs before this suite writes its own owner file, so the folder just made can never
    // be a candidate.
    sweep();
    const QString folder = m_folder.path();
    QFile owner(folder + QStringLiteral("/owner"));
    // The pid lets a later suite's sweep() tell whether this process is gone.
    if (!owner.open(QIODevice::WriteOnly) || owner.write(QByteArray::number(::getpid())) < 0)
        return QStringLiteral("cannot write %1").arg(owner.fileName());
    owner.close();
    const QString serverPassword = folder + QStringLiteral("/password");
    QFile password(serverPassword);
    // initdb reads the login's password from this file through --pwfile, so the file is restricted
    // to its owner and then given to the server account.
    if (!password.open(QIODevice::WriteOnly) || password.write(PASSWORD) < 0)
        return QStringLiteral("cannot write %1").arg(serverPassword);
    password.close();
    password.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // After the chown the server account owns the folder; group and others may only traverse it,
    // which is enough to reach the socket by path.
    if (!giveTo(folder, user) || !giveTo(serverPassword, user) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ExeGroup | QFile::ExeOther))
        return QStringLiteral("cannot give %1 to %2").arg(folder, QString::fromLatin1(SERVER_USER));
    // -U names the superuser USER, and -A scram-sha-256 makes every connection present the
    // password. --no-sync skips flushing, since the cluster is thrown away.
    QString problem =
        runAsServer({tool("initdb"), QStringLiteral("-D"), folder + QStringLiteral("/data"),
                     QStringLiteral("-U"), QString::fromLatin1(USER), QStringLiteral("-A"),
                     QStringLiteral("scram-sha-256"), QStringLiteral("--pwfile=") + serverPassword,
                     QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")});
    if (!problem.isEmpty())
        return problem;
    // Only a Unix socket in the folder: no TCP at all.
    problem = runAsServer({tool("pg_ctl"), QStringLiteral("-D"), folder + QStringLiteral("/data"),
                           QStringLiteral("-l"), folder + QStringLiteral("/server.log"),
                           QStringLiteral("-w"), QStringLiteral("-o"),
                           QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off").arg(folder),
                           QStringLiteral("start")});
    // Because of -w, pg_ctl returned only once the server accepted connections, so a psql started
    // next finds the socket.
    if (!problem.isEmpty())
        return problem;
    // This is set before the pgpass file is written, so a failure below still lets stop() and the
    // destructor shut the server down.
    m_running = true;
    QFile pass(folder + QStringLiteral("/pgpass"));
    // A pgpass line is host:port:database:user:password. The host is the socket folder, matching
    // the -h given to psql and pg_dump; 5432 is the default port the socket uses; * matches any
    // database.
    if (!pass.open(QIODevice::WriteOnly) ||
        pass.write(QStringLiteral("%1:5432:*:%2:%3\n")
                       .arg(folder, QString::fromLatin1(USER), QString::fromLatin1(PASSWORD))
                       .toUtf8()) < 0)
        return QStringLiteral("cannot write the password file");
    pass.close();
    pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Set in this process's environment, so every client tool started afterwards inherits it.
    qputenv("PGPASSFILE", QFile::encodeName(pass.fileName()));
    return QString();
}

void PostgresServer::stop() {
    // A failed or never-called start() leaves nothing to stop, which keeps the destructor
    // harmless.
    if (!m_running)
        return;
    runAsServer({tool("pg_ctl"), QStringLiteral("-D"), m_folder.path() + QStringLiteral("/data"),
                 QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                 QStringLiteral("stop")});
    m_running = false;
}

QString PostgresServer::url(const QString &database) const {
    return QStringLiteral("postgresql://%1@%2/%3")
        .arg(QString::fromLatin1(USER),
             QString::fromLatin1(QUrl::toPercentEncoding(m_folder.path())), database);
}

QString PostgresServer::sql(const QString &database, const QString &statement,
                            QString *problem) const {
    QProcess process;
    // ON_ERROR_STOP makes a failing statement end psql with a non-zero code, which ran() turns
    // into *problem. -A and -t print unaligned rows without headers, so the trimmed output is the
    // bare value.
    process.start(tool("psql"),
                  {QStringLiteral("-h"), m_folder.path(), QStringLiteral("-U"),
                   QString::fromLatin1(USER), QStringLiteral("-d"), database, QStringLiteral("-v"),
                   QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-Atc"), statement});
    *problem = ran(process, QStringLiteral("psql"));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString PostgresServer::newDatabase(const QString &name, QString *problem) {
    // The name goes into the statement as written, so it must be a plain identifier. The URL is
    // returned even when creation failed, so callers check *problem.
    sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name), problem);
    return url(name);
}

QByteArray PostgresServer::dump(const QString &database, QString *problem) const {
    QProcess process;
    process.start(tool("pg_dump"), {QStringLiteral("-h"), m_folder.path(), QStringLiteral("-U"),
                                    QString::fromLatin1(USER), database});
    // Only the exit code decides *problem; stdout is returned either way as the dump text.
    process.waitForFinished(60000);
    const QByteArray out = process.readAllStandardOutput();
    *problem = process.exitCode() == 0 ? QString()
                                       : QString::fromLocal8Bit(process.readAllStandardError());
    return out;
}
