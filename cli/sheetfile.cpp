#include "sheetfile.h"

#include "failuretext.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

QString kindOfFile(mode_t mode) {
    if (S_ISDIR(mode))
        return SheetFile::tr("a directory");
    if (S_ISFIFO(mode))
        return SheetFile::tr("a FIFO");
    if (S_ISCHR(mode))
        return SheetFile::tr("a character device");
    if (S_ISBLK(mode))
        return SheetFile::tr("a block device");
    if (S_ISSOCK(mode))
        return SheetFile::tr("a socket");
    return SheetFile::tr("not a file");
}

} // namespace

std::optional<QByteArray> SheetFile::read(const QString &path, QString &why) {
    if (path == QLatin1String("-")) {
        // Standard input (a program that hands over a sheet of its own): the same bound.
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            why = in.errorString();
            return std::nullopt;
        }
        // A pipe gives its bytes a piece at a time: read to its end, or one byte past the
        // bound.
        QByteArray bytes;
        while (bytes.size() <= MAX_BYTES) {
            const QByteArray piece = in.read(MAX_BYTES + 1 - bytes.size());
            if (piece.isEmpty())
                break;
            bytes += piece;
        }
        if (in.error() != QFileDevice::NoError) {
            why = in.errorString();
            return std::nullopt;
        }
        if (bytes.size() > MAX_BYTES) {
            why = SheetFile::tr("larger than 1 MiB (%1 bytes)").arg(bytes.size());
            return std::nullopt;
        }
        return bytes;
    }
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = FailureText::fileReason(errno);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        why = file.errorString();
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        why = FailureText::fileReason(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        why = SheetFile::tr("not a regular file (%1)").arg(kindOfFile(status.st_mode));
        return std::nullopt;
    }
    // Read one byte past the bound: a file that grew since is refused too.
    QByteArray bytes = status.st_size > MAX_BYTES ? QByteArray() : file.read(MAX_BYTES + 1);
    if (status.st_size > MAX_BYTES || bytes.size() > MAX_BYTES) {
        why = SheetFile::tr("larger than 1 MiB (%1 bytes)")
                  .arg(std::max<qint64>(status.st_size, bytes.size()));
        return std::nullopt;
    }
    return bytes;
}
