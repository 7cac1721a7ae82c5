#include "clirunner.h"

#include <QProcess>

QStringList CliRun::errLines() const {
    QStringList lines = err.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString CliRunner::program() {
    return QStringLiteral(IDEVUVA_CLI_PATH);
}

namespace {

CliRun runProcess(const QString &program, const QStringList &arguments, const QByteArray &input,
                  int timeoutMs) {
    CliRun run;
    QProcess process;
    process.start(program, arguments);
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

} // namespace

CliRun CliRunner::run(const QStringList &arguments, const QByteArray &input, int timeoutMs) {
    return runProcess(program(), arguments, input, timeoutMs);
}

CliRun CliRunner::runOnTerminal(const QStringList &arguments, const QByteArray &input,
                                int timeoutMs) {
    QStringList quoted{program()};
    for (const QString &argument : arguments)
        quoted << QLatin1Char('\'') +
                      QString(argument).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                      QLatin1Char('\'');
    // script passes what it reads to the terminal and returns the program's status;
    // everything the program writes (both streams) comes back on its output.
    return runProcess(
        QStringLiteral("script"),
        {QStringLiteral("-qec"), quoted.join(QLatin1Char(' ')), QStringLiteral("/dev/null")}, input,
        timeoutMs);
}
