#pragma once
// idevuva-cli firmware: checks a firmware image once, then sends it either to one
// card's address over TCP (as a plain upload), or to the cards a search finds by MAC,
// serial or --all: a few at a time, each verified by the version it reports when it
// answers again. A table or JSON of the cards' results; a progress line on a terminal.

#include "command.h"

#include "firmwarerollout.h"
#include "firmwareupload.h"

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QStringList>

#include <optional>

class CardLink;
class QHostAddress;
class QTextStream;

class RecordSession;

class FirmwareCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(FirmwareCommand)

public:
    FirmwareCommand();

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    // What the command line asks for.
    struct Request {
        QStringList targets; // MACs, serials, or one IPv4 address
        bool all = false;
        QString image;
        std::optional<QString> expectVersion;
        int parallel = 1;
        int maxFailures = 1;
        int waitSeconds = 180;
        QString interface;
        bool json = false;
        bool toAddress = false;          // one IPv4 address: a plain upload, no search
        RecordSession *record = nullptr; // the site record (off: none)
    };

    // The parsed options read into `request` and checked; an exit status when the
    // program ends here (2 after bad usage, said on `console`).
    std::optional<int> readRequest(const CommandOptions &options, Console &console,
                                   Request &request) const;
    // --parallel, --max-failures and --wait within their bounds.
    std::optional<int> readNumbers(const CommandOptions &options, Console &console,
                                   Request &request) const;
    // An IPv4 address alone (and without the options of a search), or cards.
    std::optional<int> readTargets(const CommandOptions &options, Console &console,
                                   Request &request) const;

    // The image read once and checked (at most 64 MiB): the bytes every card gets. What
    // is wrong with it when it fails (empty: nothing), before anything is sent.
    static QString loadImage(const QString &path, QByteArray &image);
    // The cards named (or all found), with their site warnings and versions weighed.
    static QVector<FirmwareTarget> chooseTargets(const Request &request,
                                                 const QVector<FoundCard> &cards);
    static int rollOut(const Request &request, const QByteArray &image, Console &console,
                       CardLink &link);
    // One problem line for each card not verified or unchanged; the exit status.
    static int reportProblems(const QVector<FirmwareTarget> &targets, Console &console);
    static void writeTable(const QVector<FirmwareTarget> &targets, QTextStream &out);
    static void writeJson(const Request &request, const QVector<FirmwareTarget> &targets,
                          QTextStream &out);

    // The upload to one address, with its progress on the console; its outcome
    // (Cancelled after SIGINT or SIGTERM).
    static FirmwareUpload::Outcome upload(const QByteArray &image, const QHostAddress &host,
                                          Console &console);
    // The outcome said on the console; the exit status.
    static int report(FirmwareUpload::Outcome outcome, const QString &path,
                      const QHostAddress &host, Console &console);

    const QCommandLineOption m_all;
    const QCommandLineOption m_expect;
    const QCommandLineOption m_parallel;
    const QCommandLineOption m_maxFailures;
    const QCommandLineOption m_wait;
    const QCommandLineOption m_interface;
    const QCommandLineOption m_json;
};
