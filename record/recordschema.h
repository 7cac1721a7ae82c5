#pragma once
// The record's schema, one for both engines: numbered migrations, each a list of
// statements, run forward from the record's version in one transaction. The version is
// the one row of the table record_version. A record newer than this program is refused
// with both versions named, and nothing is written to it.

#include "recordresult.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class RecordSchema {
    Q_DECLARE_TR_FUNCTIONS(RecordSchema)

public:
    enum class Engine { Sqlite, Postgres };
    static constexpr int VERSION = 3;

    // Migration `version`'s statements (1 .. VERSION), written for `engine`.
    static QStringList migration(int version, Engine engine);
    // Brings the record open on `db` to `target` (VERSION unless a test makes an older
    // record): reads its version and runs the migrations after it, all in one
    // transaction. `name` is how the user is told of the record.
    static RecordResult<int> upgrade(QSqlDatabase &db, Engine engine, const QString &name,
                                     int target = VERSION);

    // The record's version, read without writing anything; a newer record than this
    // program's is refused.
    static RecordResult<int> check(QSqlDatabase &db, Engine engine, const QString &name);
    static RecordResult<QStringList> tables(QSqlDatabase &db, Engine engine);

private:
    static RecordResult<int> versionOf(QSqlDatabase &db, Engine engine, const QString &name);
    static QString newer(const QString &name, int version);
    static QString begin(Engine engine);
};
