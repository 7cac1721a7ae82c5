#include "passwordsource.h"

#include "console.h"
#include "settingsrules.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// No password is longer than a card's field; a longer first line is still read whole
// up to this size, so that the settings' rules can say what is wrong with it.
constexpr qint64 LINE_MAX_BYTES = 4096;

// One line of `in` with its line end (when there is one); false when input ended
// before any byte.
bool readLine(FILE *in, QByteArray &line) {
    line.clear();
    int c = 0;
    while (line.size() < LINE_MAX_BYTES && (c = std::fgetc(in)) != EOF) {
        line += char(c);
        if (c == '\n')
            break;
    }
    return !line.isEmpty();
}

// Overwrites a copy of a secret before it is released.
void wipe(QByteArray &bytes) {
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

PasswordSource::PasswordSource(FILE *in, FILE *prompts)
    : m_in(in), m_prompts(prompts), m_inTerminal(isatty(fileno(in)) != 0) {}

QByteArray PasswordSource::firstLine(const QByteArray &bytes) {
    const int end = bytes.indexOf('\n');
    if (end < 0)
        return bytes;
    return bytes.left(end > 0 && bytes.at(end - 1) == '\r' ? end - 1 : end);
}

QString PasswordSource::passwordOptionRefused(const QString &fileOption) {
    return tr("--password is not taken: a password in the command line is seen by every local "
              "user; give %1 FILE (- reads standard input), or leave it out to type it on a "
              "terminal")
        .arg(fileOption);
}

QString PasswordSource::loginWithPasswordRefused() {
    return tr("--login takes only the user: a password in the command line is seen by every "
              "local user; give --login-password-file FILE (- reads standard input), or leave "
              "it out to type it on a terminal");
}

Secret PasswordSource::read(const QString &option, const std::optional<QString> &file,
                            const QString &prompt, bool confirm) {
    const bool fileGiven = file.has_value();
    if (fileGiven && *file != QLatin1String("-"))
        return fromFile(option, *file);
    // Standard input that is a terminal is typed on: never with echo.
    if (m_inTerminal)
        return fromTerminal(prompt, confirm);
    if (fileGiven)
        return fromStandardInput(option);
    return {QString(), tr("A password is needed: give %1 FILE (- reads standard input), or type "
                          "it on a terminal")
                           .arg(option)};
}

Secret PasswordSource::checked(const QByteArray &line, const QString &where) const {
    if (line.isEmpty())
        return {QString(), tr("%1: the password is empty").arg(where)};
    return made(line, where);
}

Secret PasswordSource::made(const QByteArray &line, const QString &where) {
    // The bytes are judged as read: a NUL in them would otherwise end the text early.
    const SettingsRules::Credential credential =
        SettingsRules::credentialFromBytes(QStringLiteral("password"), line);
    if (credential.problem)
        return {QString(), QStringLiteral("%1: %2").arg(where, credential.problem->text())};
    return {credential.text, QString()};
}

Secret PasswordSource::fromFile(const QString &option, const QString &path) {
    const QString where = QStringLiteral("%1 %2").arg(option, path);
    // Opened without waiting (a FIFO without a writer would block the open itself) and
    // judged by what was opened: only a regular file is read. Standard input ("-") is the
    // way to pipe a password in.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {QString(), tr("%1: cannot read the file: %2")
                               .arg(where, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {QString(), tr("%1: cannot read the file: %2").arg(where, file.errorString())};
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return {QString(), tr("%1: cannot read the file: not a regular file (a pipe gives "
                              "its password on standard input, -)")
                               .arg(where)};
    }
    // A regular file that others may read is used, but said: its password is not secret.
    if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        const QString warning = tr("%1: warning: other users can read the file (mode %2); "
                                   "chmod 600 keeps the password to its owner")
                                    .arg(where)
                                    .arg(status.st_mode & 0777, 4, 8, QLatin1Char('0'));
        std::fprintf(m_prompts, "idevuva-cli: %s\n",
                     Console::printable(warning).toUtf8().constData());
        std::fflush(m_prompts);
    }
    QByteArray bytes = file.readLine(LINE_MAX_BYTES);
    if (file.error() != QFileDevice::NoError)
        return {QString(), tr("%1: cannot read the file: %2").arg(where, file.errorString())};
    QByteArray line = firstLine(bytes);
    Secret secret = checked(line, where);
    wipe(line);
    wipe(bytes);
    return secret;
}

Secret PasswordSource::fromStandardInput(const QString &option) {
    const QString where = QStringLiteral("%1 -").arg(option);
    QByteArray bytes;
    if (!readLine(m_in, bytes))
        return {QString(), tr("%1: standard input ended before this password's line").arg(where)};
    QByteArray line = firstLine(bytes);
    Secret secret = checked(line, where);
    wipe(line);
    wipe(bytes);
    return secret;
}

Secret PasswordSource::fromTerminal(const QString &prompt, bool confirm) {
    const auto failed = [](bool interrupted) {
        return Secret{QString(), interrupted ? tr("Typing the password was interrupted")
                                             : tr("No password was typed")};
    };
    QByteArray first;
    bool interrupted = false;
    if (!readHidden(prompt, first, interrupted))
        return failed(interrupted);
    if (first.isEmpty())
        return {QString(), tr("The password typed is empty")};
    if (confirm) {
        QByteArray again;
        if (!readHidden(tr("Type it again: "), again, interrupted)) {
            wipe(first);
            return failed(interrupted);
        }
        const bool same = again == first;
        wipe(again);
        if (!same) {
            wipe(first);
            return {QString(), tr("The two passwords typed differ")};
        }
    }
    Secret secret = made(first, tr("The password typed"));
    wipe(first);
    return secret;
}

bool PasswordSource::readHidden(const QString &prompt, QByteArray &line, bool &interrupted) {
    interrupted = false;
    const int fd = fileno(m_in);
    termios saved{};
    if (tcgetattr(fd, &saved) != 0)
        return false;
    // Canonical input (the terminal's own line editing) without echo. The interrupt
    // key ends the line instead of a signal, so that echo is always turned back on.
    termios hidden = saved;
    hidden.c_lflag &= tcflag_t(~(ECHO | ISIG));
    hidden.c_lflag |= tcflag_t(ICANON | ECHONL);
    hidden.c_cc[VEOL] = saved.c_cc[VINTR];
    if (tcsetattr(fd, TCSANOW, &hidden) != 0)
        return false;
    // Asked once echo is off: whatever is typed after the prompt stays unseen.
    std::fputs(prompt.toLocal8Bit().constData(), m_prompts);
    std::fflush(m_prompts);
    QByteArray bytes;
    const bool got = readLine(m_in, bytes);
    tcsetattr(fd, TCSANOW, &saved);
    const char interrupt = char(saved.c_cc[VINTR]);
    if (got && interrupt != '\0' && bytes.endsWith(interrupt)) {
        interrupted = true;
        std::fputc('\n', m_prompts); // the line was not ended, so not echoed
        std::fflush(m_prompts);
        wipe(bytes);
        return false;
    }
    if (!got || !bytes.endsWith('\n')) {
        std::fputc('\n', m_prompts);
        std::fflush(m_prompts);
    }
    line = firstLine(bytes);
    wipe(bytes);
    return got;
}
