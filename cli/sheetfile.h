#pragma once
// The bytes of a sheet that apply or check reads: a regular file of at most 1 MiB, or
// standard input given as "-" (the same bound). A FIFO, a device file or a directory could
// have the program wait or read without end: each is refused with what it is.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <optional>

class SheetFile {
    Q_DECLARE_TR_FUNCTIONS(SheetFile)

public:
    // A spreadsheet of thousands of cards is a few hundred kilobytes.
    static constexpr qint64 MAX_BYTES = 1024 * 1024;

    // The sheet at `path` ("-": standard input), else nothing and why in `why`. The
    // checks are made on what was opened, without waiting for a FIFO's writer.
    static std::optional<QByteArray> read(const QString &path, QString &why);
};
