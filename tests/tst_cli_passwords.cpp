// idevuva-cli on a simulated segment: where a card's passwords come from. Never from
// the arguments (--password P and --login USER:PASSWORD are refused, nothing sent);
// from the first line of a password file, from standard input (the login's password
// first when both read it), or typed on a terminal without echo. A password that
// cannot be had (missing or unreadable file, empty, input ended) or that is not text
// (a NUL, a control character, bytes that are not UTF-8) stops the command before
// anything is searched or sent. A password file others can read is used, with a warning.

#include "cardrecord.h"
#include "clirunner.h"
#include "simulatedcards.h"

#include <QtTest>

#include <cstring>

#include <sys/stat.h>

namespace {

const QString MAC_A = QStringLiteral("02:5A:C3:E2:00:01");
// UPS-P's MAC, the protected card. Rows that need a login target it by MAC.
const QString MAC_P = QStringLiteral("02:5A:C3:E2:00:03");

// An open card and one protected by tecnico / s3nha.
QStringList siteCards() {
    // One open card (UPS-A) and one protected card (UPS-P) with a user and password, so both the
    // new-password and the login paths have a card to reach.
    return {QStringLiteral("serial=UPS-A mac=02:5A:C3:E2:00:01 ip=192.168.0.21"),
            QStringLiteral("serial=UPS-P mac=02:5A:C3:E2:00:03 ip=192.168.0.23 protected=1 "
                           "user=tecnico password=s3nha")};
}

// The commands the cards received (network settings, reboot, factory reset), and the
// password field of the last network-settings command.
struct Sent {
    // Counts only frames of codes 2, 6 and 7; search frames are not counted.
    int commands = 0;
    // Empty when no network-settings record of the right size was sent.
    QString password;
};

// Reads the simulator's received frames in order and counts the commands. A later code-2 record
// overwrites the password, so the last one wins.
Sent sentTo(const SimulatedCards &sim) {
    Sent sent;
    for (const ReceivedFrame &frame : sim.received()) {
        if (frame.code != 2 && frame.code != 6 && frame.code != 7)
            continue;
        ++sent.commands;
        // Only a code-2 payload of exactly CARD_RECORD_SIZE is decoded. Any other size still
        // counts as a command but leaves the password unchanged.
        if (frame.code == 2 && frame.payload.size() == CARD_RECORD_SIZE) {
            RecordBytes record{};
            // Copies the payload into a RecordBytes so CardRecord can read its password field.
            std::memcpy(record.data(), frame.payload.constData(), record.size());
            sent.password = CardRecord(record).password();
        }
    }
    return sent;
}

} // namespace

// Each slot starts the two site cards, runs the CLI, then checks the exit status, the problem
// text, and the commands and password the cards received.
class tst_cli_passwords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sources_data();
    void sources();
    void typedOnATerminal_data();
    void typedOnATerminal();
    void readableFile_data();
    void readableFile();
};

void tst_cli_passwords::initTestCase() {
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    // Checks the CLI binary exists and is executable before any row runs, naming its path if not.
    QVERIFY2(QFileInfo(CliRunner::program()).isExecutable(), qPrintable(CliRunner::program()));
}

void tst_cli_passwords::sources_data() {
    QTest::addColumn<QStringList>("arguments"); // FILE stands for the password file's path
    QTest::addColumn<QByteArray>("file");       // the password file; null: none written
    QTest::addColumn<QByteArray>("input");      // standard input (a pipe)
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("commands");    // commands the cards received
    QTest::addColumn<QString>("written"); // the password the card was sent; empty: none
    QTest::addColumn<QString>("problem"); // in the one problem line; empty: none

    // A null array: sources() writes no file for it. QByteArray("") is not null, so "empty
    // password file" still gets a zero-byte file.
    const QByteArray none;
    // Sets user admin on the open card with its password read from FILE, which sources() replaces
    // with the file's path.
    const QStringList protect{"set", "UPS-A", "--user", "admin", "--password-file", "FILE"};
    // Logs in to the protected card as tecnico with the password from FILE, and sends a DHCP
    // setting as the one command.
    const QStringList login{"set", MAC_P, "--dhcp", "--login", "tecnico", "--login-password-file",
                            "FILE"};

    // The shared ending of every not-text refusal. Rows that also check the prefix prepend
    // "--password-file PATH" or similar.
    const QString notText = QStringLiteral(
        ": the user and the password take neither control characters (NUL, line breaks, "
        "escapes) nor bytes that are not UTF-8");

    // The first line of a file, its line end removed and nothing else.
    QTest::newRow("new password from a file")
        << protect << QByteArray("n0va\n") << none << 0 << 1 << "n0va"
        << "";
    // Both CR and LF are taken off the line end.
    QTest::newRow("file: CRLF line end removed")
        << protect << QByteArray("n0va\r\n") << none << 0 << 1 << "n0va"
        << "";
    // A file without a final newline is read whole as one line.
    QTest::newRow("file: no line end") << protect << QByteArray("n0va") << none << 0 << 1 << "n0va"
                                       << "";
    // Inner, leading and trailing blanks are kept; only the first line is used.
    QTest::newRow("file: blanks kept, later lines ignored")
        << protect << QByteArray(" n 0  va \nsecond line\n") << none << 0 << 1 << " n 0  va "
        << "";
    // A tab counts as a control character: exit 2 and no command.
    QTest::newRow("file: a tab is a control character")
        << protect << QByteArray("n0\tva\n") << none << 2 << 0 << "" << notText;
    // written stays empty because a login password is not written to the card; commands is 1 for
    // the DHCP setting.
    QTest::newRow("login from a file") << login << QByteArray("s3nha\n") << none << 0 << 1 << ""
                                       << "";
    // The blank stays part of the password, so the login fails at the card: exit 1, not the 2 of
    // bad input, and no command counted.
    QTest::newRow("login file: a trailing blank is part of it")
        << login << QByteArray("s3nha \n") << none << 1 << 0 << ""
        << "the login does not match";

    // Standard input: one line per password, the login's first.
    QTest::newRow("new password from standard input")
        << QStringList{"set", "UPS-A", "--user", "admin", "--password-file", "-"} << none
        << QByteArray("n0va\nignored\n") << 0 << 1 << "n0va"
        << "";
    // "-" reads the login's password from standard input.
    QTest::newRow("login from standard input")
        << QStringList{"set", MAC_P, "--dhcp", "--login", "tecnico", "--login-password-file", "-"}
        << none << QByteArray("s3nha\n") << 0 << 1 << ""
        << "";
    // When both options read "-", the login takes the first line and the new password the second;
    // the CRLF on the first is removed too.
    QTest::newRow("both from standard input: login first, then the new one")
        << QStringList{"set", MAC_P,    "--login", "tecnico",         "--login-password-file",
                       "-",   "--user", "admin",   "--password-file", "-"}
        << none << QByteArray("s3nha\r\nn0va\n") << 0 << 1 << "n0va"
        << "";
    // Both lines are read before anything is sent, so a missing second line is exit 2 with nothing
    // reaching the segment.
    QTest::newRow("both from standard input, the second line missing")
        << QStringList{"set", MAC_P,    "--login", "tecnico",         "--login-password-file",
                       "-",   "--user", "admin",   "--password-file", "-"}
        << none << QByteArray("s3nha\n") << 2 << 0 << ""
        << "--password-file -: standard input ended before this password's line";
    // A file and standard input together: each source gives its own password.
    QTest::newRow("login file and new password from standard input")
        << QStringList{"set",  MAC_P,    "--login", "tecnico",         "--login-password-file",
                       "FILE", "--user", "admin",   "--password-file", "-"}
        << QByteArray("s3nha\n") << QByteArray("n0va\n") << 0 << 1 << "n0va"
        << "";
    // A reboot is the one command (code 6) after a login from standard input.
    QTest::newRow("reboot, login from standard input")
        << QStringList{"reboot", MAC_P, "--login", "tecnico", "--login-password-file", "-"} << none
        << QByteArray("s3nha\n") << 0 << 1 << ""
        << "";

    // The old forms: refused before anything is sent, saying how to give it.
    QTest::newRow("set --password")
        << QStringList{"set", "UPS-A", "--user", "admin", "--password", "n0va"} << none << none << 2
        << 0 << ""
        << "--password is not taken: a password in the command line is seen by every local user; "
           "give --password-file FILE";
    // A password after the colon in --login is refused, and the message names the option to use
    // instead.
    QTest::newRow("set --login USER:PASSWORD")
        << QStringList{"set", MAC_P, "--dhcp", "--login", "tecnico:s3nha"} << none << none << 2 << 0
        << ""
        << "--login takes only the user: a password in the command line is seen by every local "
           "user; give --login-password-file FILE";
    // The same refusal on reboot and factory-reset, checked by the message's first part only.
    QTest::newRow("reboot --login USER:PASSWORD")
        << QStringList{"reboot", MAC_P, "--login", "tecnico:s3nha"} << none << none << 2 << 0 << ""
        << "--login takes only the user";
    QTest::newRow("factory-reset --login USER:PASSWORD")
        << QStringList{"factory-reset", MAC_P, "--yes", "--login", "tecnico:s3nha"} << none << none
        << 2 << 0 << ""
        << "--login takes only the user";

    // No password to be had.
    QTest::newRow("missing password file")
        << QStringList{"set", "UPS-A", "--user", "admin", "--password-file", "/nonexistent/pw"}
        << none << none << 2 << 0 << ""
        << "--password-file /nonexistent/pw: cannot read the file";
    // "/" is a directory, so the file cannot be read.
    QTest::newRow("unreadable login file (a directory)")
        << QStringList{"set", MAC_P, "--dhcp", "--login", "tecnico", "--login-password-file", "/"}
        << none << none << 2 << 0 << ""
        << "--login-password-file /: cannot read the file";
    // Only a regular file is read: a FIFO with no writer would block the open for good.
    QTest::newRow("login file: a FIFO")
        << QStringList{"set", MAC_P, "--dhcp", "--login", "tecnico", "--login-password-file",
                       "FIFO"}
        << none << none << 2 << 0 << ""
        << "--login-password-file PATH: cannot read the file: not a regular file";
    // /dev/zero is a character device, refused as not a regular file before it is read.
    QTest::newRow("password file: a character device")
        << QStringList{"set", "UPS-A", "--user", "admin", "--password-file", "/dev/zero"} << none
        << none << 2 << 0 << ""
        << "--password-file /dev/zero: cannot read the file: not a regular file";
    // A zero-byte file: no first line, so the password is empty.
    QTest::newRow("empty password file") << protect << QByteArray("") << none << 2 << 0 << ""
                                         << "the password is empty";
    // Only the first line counts, so a later non-empty line does not rescue an empty first one.
    QTest::newRow("empty first line") << protect << QByteArray("\nn0va\n") << none << 2 << 0 << ""
                                      << "the password is empty";
    // A lone newline on standard input is an empty login password.
    QTest::newRow("empty login from standard input")
        << QStringList{"set", MAC_P, "--dhcp", "--login", "tecnico", "--login-password-file", "-"}
        << none << QByteArray("\n") << 2 << 0 << ""
        << "--login-password-file -: the password is empty";
    // No bytes on standard input at all, so the first line is never reached.
    QTest::newRow("standard input empty")
        << QStringList{"set", "UPS-A", "--user", "admin", "--password-file", "-"} << none << none
        << 2 << 0 << ""
        << "standard input ended";
    // No password option and no terminal to prompt on: refused with the option to use.
    QTest::newRow("no source and no terminal")
        << QStringList{"reboot", MAC_P, "--login", "tecnico"} << none << none << 2 << 0 << ""
        << "A password is needed: give --login-password-file FILE";
    // A password file is refused without a user to set it for.
    QTest::newRow("password file without --user")
        << QStringList{"set", "UPS-A", "--dhcp", "--password-file", "-"} << none
        << QByteArray("n0va\n") << 2 << 0 << ""
        << "--password-file needs --user";
    // Bytes that are no password: refused as read, before a NUL could cut the text short
    // or a decoder replace what is not UTF-8.
    const QStringList fromInput{"set", "UPS-A", "--user", "admin", "--password-file", "-"};
    // The explicit length 10 keeps the bytes after the NUL; without it, the constructor would stop
    // at the NUL.
    QTest::newRow("file: a NUL inside")
        << protect << QByteArray("ab\0cdefgh\n", 10) << none << 2 << 0 << ""
        << "--password-file PATH" + notText;
    // Length 4, so the NUL is the first byte and not the end of the data.
    QTest::newRow("file: a NUL first")
        << protect << QByteArray("\0abc", 4) << none << 2 << 0 << "" << notText;
    // An escape sequence is refused as control bytes.
    QTest::newRow("file: terminal escapes")
        << protect << QByteArray("a\x1b[2Jb\n") << none << 2 << 0 << "" << notText;
    // A carriage return inside the line is not a line end and is refused.
    QTest::newRow("file: a carriage return inside")
        << protect << QByteArray("ab\rcd\n") << none << 2 << 0 << "" << notText;
    // DEL is treated as a control character too.
    QTest::newRow("file: DEL") << protect << QByteArray("ab\x7f\n") << none << 2 << 0 << ""
                               << notText;
    // A byte that is not valid UTF-8 is refused, not replaced by a decoder.
    QTest::newRow("file: Latin-1, not UTF-8")
        << protect << QByteArray("senh\xe1\n") << none << 2 << 0 << "" << notText;
    // A multi-byte character cut off before its continuation byte.
    QTest::newRow("file: UTF-8 cut in the middle of a character")
        << protect << QByteArray("senh\xc3\n") << none << 2 << 0 << "" << notText;
    // The literal is split so "b" is not read into the hex escape, since C++ hex escapes take
    // every following hex digit.
    QTest::newRow("file: an overlong form") << protect
                                            << QByteArray("a\xc0\xaf"
                                                          "b\n")
                                            << none << 2 << 0 << "" << notText;
    // Split for the same reason before "b".
    QTest::newRow("file: an encoded surrogate") << protect
                                                << QByteArray("a\xed\xa0\x80"
                                                              "b\n")
                                                << none << 2 << 0 << "" << notText;
    // Split before "2J" because '2' is a hex digit and would join the escape.
    QTest::newRow("file: a C1 control (UTF-8 of U+009B)") << protect
                                                          << QByteArray("a\xc2\x9b"
                                                                        "2J\n")
                                                          << none << 2 << 0 << "" << notText;
    // Valid non-ASCII UTF-8 is accepted, and the card receives the same characters.
    QTest::newRow("file: UTF-8 letters are a password")
        << protect << QByteArray("s\xc3\xa9nh\xc3\xa3\n") << none << 0 << 1
        << QString::fromUtf8("s\xc3\xa9nh\xc3\xa3") << "";
    // The same NUL check on standard input, named with "-".
    QTest::newRow("standard input: a NUL inside")
        << fromInput << none << QByteArray("ab\0cdefgh\n", 10) << 2 << 0 << ""
        << "--password-file -" + notText;
    QTest::newRow("standard input: not UTF-8")
        << fromInput << none << QByteArray("\xff\xfe\n") << 2 << 0 << "" << notText;
    // Length 8 keeps both the NUL and the bytes after it in the login file.
    QTest::newRow("login file: a NUL inside")
        << login << QByteArray("s3nha\0x\n", 8) << none << 2 << 0 << ""
        << "--login-password-file PATH" + notText;
    // The login password option is refused without --login.
    QTest::newRow("login password file without --login")
        << QStringList{"reboot", MAC_P, "--login-password-file", "-"} << none
        << QByteArray("s3nha\n") << 2 << 0 << ""
        << "--login-password-file needs --login";
}

// Builds the row's files and arguments, runs the CLI with the row's standard input, then checks
// the output and what the cards received.
void tst_cli_passwords::sources() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(int, commands);
    QFETCH(QString, written);
    QFETCH(QString, problem);
    // Started per row, so received frames belong to this run only.
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // A fresh directory per row, so FILE and FIFO paths never collide between rows.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("password"));
    // Null means no file. An empty but non-null array writes a zero-byte file.
    if (!file.isNull()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        // Kept to its owner, as a password file should be (others reading it is warned of).
        QVERIFY(out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // The FIFO takes the password path. Rows using it give a null file, so no regular file is
    // there to make mkfifo fail.
    if (arguments.contains(QStringLiteral("FIFO"))) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        // Anchored, so only an argument that is exactly "FIFO" is replaced.
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^FIFO$")), path);
    }
    // Likewise only whole "FILE" arguments. This runs after the FIFO replacement, so both
    // placeholders map to the same path.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), path);
    // Puts the temporary path into the expected message wherever the row wrote PATH.
    problem.replace(QStringLiteral("PATH"), path);

    // The input array is given to the CLI as its standard input.
    const CliRun run = CliRunner::run(arguments, input);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    // With no expected problem, anything on standard error fails the row.
    if (problem.isEmpty()) {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    } else {
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    }
    // A password never shows in what the program writes.
    for (const QString &secret : {QStringLiteral("s3nha"), QStringLiteral("n0va")})
        QVERIFY2(!run.out.contains(secret) && !run.err.contains(secret),
                 qPrintable(run.failText()));
    // Counts the commands received and reads back the last network-settings password.
    const Sent sent = sentTo(sim);
    QCOMPARE(sent.commands, commands);
    // An empty written skips the check, as in login-only rows.
    if (!written.isEmpty())
        QCOMPARE(sent.password, written);
    // Bad usage or input: nothing at all reached the segment, not even a search.
    if (exitCode == 2)
        QVERIFY(sim.received().isEmpty());
}

// Rows run on a terminal; prompts and typed are parallel lists answered in order.
void tst_cli_passwords::typedOnATerminal_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QByteArrayList>("typed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("commands");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("problem"); // in the output; empty: none

    // Each prompt text must appear exactly as the CLI writes it, since the runner answers by
    // matching it.
    const QString loginPrompt = QStringLiteral("Password of user tecnico on the card: ");
    const QString newPrompt = QStringLiteral("New password for user admin: ");
    const QString again = QStringLiteral("Type it again: ");
    // The login password is typed at the prompt, and the DHCP setting is the one command.
    QTest::newRow("login typed") << QStringList{"set", MAC_P, "--dhcp", "--login", "tecnico"}
                                 << QStringList{loginPrompt} << QByteArrayList{"s3nha\n"} << 0 << 1
                                 << ""
                                 << "";
    // The login prompt comes first, then the new password and its repeat.
    QTest::newRow("login, then the new password twice")
        << QStringList{"set", MAC_P, "--login", "tecnico", "--user", "admin"}
        << QStringList{loginPrompt, newPrompt, again}
        << QByteArrayList{"s3nha\n", "n0va\n", "n0va\n"} << 0 << 1 << "n0va"
        << "";
    // Two different typings are refused with exit 2 before anything is sent.
    QTest::newRow("new password typed twice, differently")
        << QStringList{"set", "UPS-A", "--user", "admin"} << QStringList{newPrompt, again}
        << QByteArrayList{"n0va\n", "n0vo\n"} << 2 << 0 << ""
        << "The two passwords typed differ";
    // An empty line at the first prompt stops the command, so the repeat prompt is never reached.
    QTest::newRow("nothing typed") << QStringList{"set", "UPS-A", "--user", "admin"}
                                   << QStringList{newPrompt} << QByteArrayList{"\n"} << 2 << 0 << ""
                                   << "The password typed is empty";
    // "-" on a terminal is typed there too, without echo.
    QTest::newRow("standard input that is the terminal")
        << QStringList{"reboot", MAC_P, "--login", "tecnico", "--login-password-file", "-"}
        << QStringList{loginPrompt} << QByteArrayList{"s3nha\n"} << 0 << 1 << ""
        << "";
}

void tst_cli_passwords::typedOnATerminal() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, prompts);
    QFETCH(QByteArrayList, typed);
    QFETCH(int, exitCode);
    QFETCH(int, commands);
    QFETCH(QString, written);
    QFETCH(QString, problem);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Pairs each prompt with the answer at the same index, so typed must be at least as long as
    // prompts.
    QList<QPair<QString, QByteArray>> answers;
    for (int i = 0; i < prompts.size(); ++i)
        answers << qMakePair(prompts.at(i), typed.at(i));

    // Answers are typed as their prompts appear, so the run only goes ahead if every prompt is
    // shown.
    const CliRun run = CliRunner::runOnTerminalAnswering(arguments, answers);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    // Every prompt was shown, and nothing typed came back from the terminal.
    for (const QString &prompt : prompts)
        QVERIFY2(run.out.contains(prompt), qPrintable(run.out));
    // trimmed() removes the newline. Empty answers are skipped because an empty string is found in
    // any output.
    for (const QByteArray &answer : typed) {
        if (answer.trimmed().size() > 0)
            QVERIFY2(!run.out.contains(QString::fromUtf8(answer.trimmed())), qPrintable(run.out));
    }
    // Expected in run.out, which holds the terminal's output.
    if (!problem.isEmpty())
        QVERIFY2(run.out.contains(problem), qPrintable(run.out));
    const Sent sent = sentTo(sim);
    QCOMPARE(sent.commands, commands);
    if (!written.isEmpty())
        QCOMPARE(sent.password, written);
}

// mode is the file's permission bits; warning is the mode text expected in the warning.
void tst_cli_passwords::readableFile_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("warning"); // the one line on standard error; empty: none

    QTest::newRow("owner only") << 0600 << "";
    QTest::newRow("owner, read only") << 0400 << "";
    // Only the read bits for group (040) and others (004) matter: 0640 and 0604 warn, while 0620,
    // with only group write, does not.
    QTest::newRow("the group reads it") << 0640 << "(mode 0640)";
    QTest::newRow("everyone reads it") << 0644 << "(mode 0644)";
    QTest::newRow("others, not the group") << 0604 << "(mode 0604)";
    QTest::newRow("the group writes, nobody else reads") << 0620 << "";
}

void tst_cli_passwords::readableFile() {
    // A password file others can read is still used (the change goes out), and said.
    QFETCH(int, mode);
    QFETCH(QString, warning);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("password"));
    QFile file(path);
    // "n0va\n" is 5 bytes, so the check confirms the whole line was written.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("n0va\n") == 5);
    file.close();
    // chmod sets the exact bits after the file is created, so the umask does not change the row's
    // mode.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);

    // No input is given; the file is the only source.
    const CliRun run = CliRunner::run({"set", "UPS-A", "--user", "admin", "--password-file", path});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    // The password is sent whatever the mode: the warning does not stop the change.
    QCOMPARE(sentTo(sim).password, QStringLiteral("n0va"));
    // Private modes must produce no standard error at all.
    if (warning.isEmpty()) {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        return;
    }
    QCOMPARE(run.errLines().size(), 1);
    // The single line names the path and the octal mode text, e.g. "(mode 0640)".
    QVERIFY2(run.err.startsWith(QStringLiteral("idevuva-cli: --password-file %1: warning: other "
                                               "users can read the file %2")
                                    .arg(path, warning)),
             qPrintable(run.err));
    // The warning names the file but never its content.
    QVERIFY(!run.err.contains(QStringLiteral("n0va")));
}

QTEST_GUILESS_MAIN(tst_cli_passwords)
#include "tst_cli_passwords.moc"
