// A user's or a password's bytes, from everywhere the command line takes them: a password
// file, standard input and a sheet's user and password cells. Each source takes exactly
// the bytes of the first line when they are UTF-8 text without control characters (never
// a shorter text: a NUL does not end it), and refuses them otherwise; the settings rules
// agree with the sources on every text.

#include "passwordsource.h"
#include "provisioningsheet.h"
#include "settingsrules.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// No input longer than this is looked at: the sources read a line of up to 4 KiB.
constexpr std::size_t INPUT_LIMIT = 1024;

// The rule, written here apart from the program's: strict UTF-8 (no overlong form, no
// surrogate, nothing past U+10FFFF, no sequence cut short) of characters that are neither
// C0 nor C1 controls, DEL or the replacement character.
bool isCredential(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int size = bytes.size();
    for (int i = 0; i < size;) {
        const unsigned char b = p[i];
        std::uint32_t code = 0;
        int length = 0;
        if (b < 0x80) {
            code = b;
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            code = b & 0x1F;
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            code = b & 0x0F;
            length = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            code = b & 0x07;
            length = 4;
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xFFFD)
            return false;
        i += length;
    }
    return true;
}

// The first line as the sources take it: up to the first LF, one CR before it removed.
QByteArray firstLine(const QByteArray &bytes) {
    const int end = bytes.indexOf('\n');
    if (end < 0)
        return bytes;
    return bytes.left(end > 0 && bytes.at(end - 1) == '\r' ? end - 1 : end);
}

FILE *discard() {
    static FILE *const sink = std::fopen("/dev/null", "w");
    return sink;
}

// What a source gave: the password only when it took one.
void expectSecret(const Secret &secret, const QByteArray &line) {
    const bool taken = !line.isEmpty() && isCredential(line);
    if (secret.ok() != taken)
        std::abort();
    if (taken && secret.password.toUtf8() != line)
        std::abort(); // a byte lost or changed on the way
    if (!taken && (!secret.password.isEmpty() || secret.problem.isEmpty()))
        std::abort();
}

void fromFile(const QByteArray &bytes, const QByteArray &line) {
    const int fd = memfd_create("password", 0);
    if (fd < 0)
        return;
    if (write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size()) {
        PasswordSource source(stdin, discard());
        expectSecret(source.read(QStringLiteral("--password-file"),
                                 QStringLiteral("/proc/self/fd/%1").arg(fd), QString(), false),
                     line);
    }
    close(fd);
}

void fromStandardInput(const QByteArray &bytes, const QByteArray &line) {
    QByteArray copy = bytes; // fmemopen wants a buffer of at least one byte
    copy.append('\0');
    FILE *in = fmemopen(copy.data(), std::size_t(bytes.size()), "r");
    if (in == nullptr)
        return;
    {
        PasswordSource source(in, discard());
        const Secret secret =
            source.read(QStringLiteral("--password-file"), QStringLiteral("-"), QString(), false);
        if (bytes.isEmpty()) {
            if (secret.ok()) // input ended before the line
                std::abort();
        } else {
            expectSecret(secret, line);
        }
    }
    std::fclose(in);
}

void fromSheet(const QByteArray &line) {
    QByteArray quoted = line;
    quoted.replace('"', "\"\"");
    const QByteArray cell = '"' + quoted + '"';
    const QByteArray bytes = "serial;user;password;login_user;login_password\nA;" + cell + ';' +
                             cell + ';' + cell + ';' + cell + '\n';
    const ProvisioningSheet sheet = ProvisioningSheet::read(bytes);
    const bool utf8 = QString::fromUtf8(line).toUtf8() == line && !line.contains('\0') &&
                      !line.startsWith("\xEF\xBB\xBF");
    if (sheet.isValid()) {
        if (sheet.rows().size() != 1)
            std::abort();
        const SheetRow &row = sheet.rows().first();
        for (const QString &text : {row.user, row.password, row.loginUser, row.loginPassword}) {
            if (!SettingsRules::isCredentialText(text))
                std::abort();
            // Read as UTF-8 (the sheet read so), the cell is the line's very bytes.
            if (utf8 && text.toUtf8() != line)
                std::abort();
        }
    } else if (utf8 && isCredential(line)) {
        std::abort(); // text a source takes refused in a sheet
    }
}

// The settings rules on the text the bytes make: refused when the sources refuse them
// (the text from a lenient conversion still shows the fault), never for being no text
// when they take them.
void rules(const QByteArray &line) {
    if (line.isEmpty())
        return;
    const QString text = QString::fromUtf8(line.constData(), line.size());
    if (text.isEmpty())
        return; // a byte order mark alone, which that conversion drops
    SettingsChange change;
    change.user = text;
    change.password = text;
    const SettingsRules::Outcome outcome = SettingsRules::check(CardRecord(), change);
    const bool notText =
        outcome.problem && outcome.problem->kind == SettingsProblem::CredentialNotText;
    if (notText != !isCredential(line))
        std::abort();
    if (SettingsRules::isCredentialBytes(line) != isCredential(line))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        return true;
    }();
    (void)quiet;

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(std::min(size, INPUT_LIMIT)));
    const QByteArray line = firstLine(bytes);
    fromFile(bytes, line);
    fromStandardInput(bytes, line);
    fromSheet(line);
    rules(line);
    return 0;
}
