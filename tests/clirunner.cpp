/*
 * Starts the built command-line program as a child process, gives it the given bytes on standard
 * input, and gathers its exit code and both output streams into a CliRun. run, runInLanguage and
 * runWith differ only in the environment they hand to runProcess. runOnTerminal sends the same
 * call through script(1) by way of scriptArguments, so the program gets a terminal and both of its
 * streams arrive together on standard output. runOnTerminalAnswering drives script itself and
 * writes each answer only once its prompt has appeared in the output read so far.
 */
#include "clirunner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

QStringList CliRun::errLines() const {
    // Splitting keeps an empty piece after a final line feed, so "a\nb\n" gives "a", "b", "" and
    // the last piece is dropped. An empty err gives one empty piece and so an empty list.
    QStringList lines = err.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString CliRun::failText() const {
    return QStringLiteral("exit %1\n--- out:\n%2--- err:\n%3").arg(exitCode).arg(out, err);
}

QString CliRunner::program() {
    return QStringLiteral(IDEVUVA_CLI_PATH);
}

namespace {

CliRun
runProcess(const QString &program, const QStringList &arguments, const QByteArray &input,
           int timeoutMs,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    CliRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that does not start within 10 seconds leaves run at its defaults: finished false,
    // exit code -1 and no output.
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    process.closeWriteChannel();
    run.finished =
        process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// script(1) runs the program on a terminal of its own, passes what it reads to that
// terminal and returns the program's status; everything the program writes (both
// streams) comes back on its output.
QStringList scriptArguments(const QStringList &arguments) {
    QStringList quoted{CliRunner::program()};
    for (const QString &argument : arguments)
        quoted << QLatin1Char('\'') +
                      QString(argument).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                      QLatin1Char('\'');
    // -q silences script's own messages, -e makes it return the program's status, and -c takes the
    // command line. /dev/null takes the typescript, so no file is kept.
    return {QStringLiteral("-qec"), quoted.join(QLatin1Char(' ')), QStringLiteral("/dev/null")};
}

} // namespace

CliRun CliRunner::run(const QStringList &arguments, const QByteArray &input, int timeoutMs) {
    return runProcess(program(), arguments, input, timeoutMs);
}

CliRun CliRunner::runInLanguage(const QString &lang, const QStringList &arguments,
                                const QByteArray &input, int timeoutMs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES take precedence over LANG, and LANGUAGE does too for messages, so any
    // one of them left set would override lang.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), lang);
    return runProcess(program(), arguments, input, timeoutMs, environment);
}

CliRun CliRunner::runWith(const QList<QPair<QString, QString>> &variables,
                          const QStringList &arguments, const QByteArray &input, int timeoutMs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &variable : variables)
        environment.insert(variable.first, variable.second);
    return runProcess(program(), arguments, input, timeoutMs, environment);
}

CliRun CliRunner::runOnTerminal(const QStringList &arguments, const QByteArray &input,
                                int timeoutMs) {
    return runProcess(QStringLiteral("script"), scriptArguments(arguments), input, timeoutMs);
}

CliRun CliRunner::runOnTerminalAnswering(const QStringList &arguments,
                                         const QList<QPair<QString, QByteArray>> &answers,
                                         int timeoutMs) {
    CliRun run;
    QProcess process;
    process.start(QStringLiteral("script"), scriptArguments(arguments));
    if (!process.waitForStarted(10000))
        return run;
    QByteArray shown;
    int searchFrom = 0;
    int next = 0;
    QElapsedTimer timer;
    timer.start();
    while (next < answers.size() && process.state() != QProcess::NotRunning &&
           timer.elapsed() < timeoutMs) {
        process.waitForReadyRead(100);
        shown += process.readAllStandardOutput();
        const QByteArray prompt = answers.at(next).first.toUtf8();
        // The search starts past the previous match, so a prompt that repeats must appear again
        // for each answer: two answers to "Password: " need that prompt shown twice.
        const int at = shown.indexOf(prompt, searchFrom);
        if (at >= 0) {
            searchFrom = at + prompt.size();
            process.write(answers.at(next).second);
            ++next;
        }
    }
    // The program gets whatever is left of the timeout to end, but at least 1 ms, so a budget
    // already used up is never passed as zero or a negative number.
    run.finished = process.waitForFinished(int(qMax<qint64>(1, timeoutMs - timer.elapsed()))) &&
                   process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(shown + process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
