/*
 * Runs the firmware subcommand. readRequest checks the positional arguments, the number options
 * and the targets into a Request. execute then loads and checks the image once and takes one of
 * two paths. An IPv4 target gets one FirmwareUpload, run in a local event loop with a progress
 * bar. Otherwise rollOut searches, chooseTargets turns the named or all found cards into
 * FirmwareTarget entries (some already decided), and FirmwareRollout upgrades the rest. The
 * targets are then written to the record and printed as a table or JSON, with one problem line for
 * each target that did not end well.
 */
#include "firmwarecommand.h"

#include "recordsession.h"

#include "cardselector.h"
#include "exitstatus.h"
#include "failuretext.h"
#include "firmwareimage.h"
#include "hostnetworks.h"
#include "linksession.h"
#include "sitewarnings.h"
#include "stopsignals.h"
#include "texttable.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

// A number option within its bounds; nothing when it is not one.
std::optional<int> boundedNumber(const QString &text, int min, int max) {
    // toInt fails on an empty or non-numeric text. Example: --parallel 0 or --parallel x both give
    // nothing, and the caller reports them.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

QString mebibytes(qint64 bytes) {
    // Example: 1572864 bytes is 1.5 MiB, shown as "1.5".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

FirmwareCommand::FirmwareCommand()
    : Command(QStringLiteral("firmware"),
              QStringLiteral("firmware (TARGET... | --all) FILE [--expect-version V] "
                             "[--parallel N] [--max-failures K] [--wait S] [--interface IF] "
                             "[--json]"),
              tr("send a firmware image to cards or to an address"),
              tr("Checks the firmware image FILE (header and hash) and sends it to the cards "
                 "named by\nMAC or serial (or every card a search lists, with --all), N at a "
                 "time, each waited\nfor until it answers a search again. A TARGET that is an "
                 "IPv4 address gets one\nupload to TCP port 5270: no search, no verification."),
              1, 100000),
      m_all(QStringLiteral("all"), tr("Every card the search lists.")),
      m_expect(QStringLiteral("expect-version"),
               tr("The version the cards report once upgraded: a card reporting it already is "
                  "left as it is."),
               QStringLiteral("V")),
      m_parallel(QStringLiteral("parallel"), tr("Cards upgraded at once (1 to 64; default 1)."),
                 QStringLiteral("N")),
      m_maxFailures(QStringLiteral("max-failures"),
                    tr("Start no more cards after K failures (default 1)."), QStringLiteral("K")),
      m_wait(QStringLiteral("wait"),
             tr("Seconds each card has to answer again after its upload (default 180)."),
             QStringLiteral("S")),
      m_interface(interfaceOption()), m_json(jsonOption(tr("The results as JSON."))) {
    // Every option is added to the command once, in this order.
    for (const auto &option :
         {m_all, m_expect, m_parallel, m_maxFailures, m_wait, m_interface, m_json})
        addOption(option);
}

std::optional<int> FirmwareCommand::readRequest(const CommandOptions &options, Console &console,
                                                Request &request) const {
    // FILE is always the last positional argument. Without --all, at least one target must come
    // before it. With --all, FILE must be alone: "firmware --all a.bin" is taken, "firmware --all
    // X a.bin" is refused.
    QStringList positional = options.positional();
    request.all = options.isSet(m_all);
    if (positional.size() < (request.all ? 1 : 2) || (request.all && positional.size() > 1)) {
        console.problem(tr("Usage: idevuva-cli %1").arg(synopsis()));
        return EXIT_BAD_INPUT;
    }
    request.image = positional.takeLast();
    request.targets = positional;
    request.interface = options.value(m_interface);
    request.json = options.isSet(m_json);
    request.record = options.record();
    if (options.isSet(m_expect)) {
        request.expectVersion = options.value(m_expect);
        // Giving --expect-version with an empty value, as in --expect-version=, is refused rather
        // than taken to match an empty version.
        if (request.expectVersion->isEmpty()) {
            console.problem(tr("--expect-version needs a version"));
            return EXIT_BAD_INPUT;
        }
    }
    // Numbers are checked before targets, and the first failure ends the run with its own message.
    if (const std::optional<int> status = readNumbers(options, console, request))
        return status;
    return readTargets(options, console, request);
}

std::optional<int> FirmwareCommand::readNumbers(const CommandOptions &options, Console &console,
                                                Request &request) const {
    // Each entry ties an option to its bounds and to the Request field it fills. An option left
    // out keeps the Request's default. Example: --wait 0 gives "--wait needs a number from 1 to
    // 86400, not "0"".
    const struct {
        const QCommandLineOption &option;
        int min, max;
        int &target;
    } numbers[] = {{m_parallel, 1, 64, request.parallel},
                   {m_maxFailures, 1, 100000, request.maxFailures},
                   {m_wait, 1, 86400, request.waitSeconds}};
    for (const auto &number : numbers) {
        if (!options.isSet(number.option))
            continue;
        const std::optional<int> value =
            boundedNumber(options.value(number.option), number.min, number.max);
        if (!value) {
            console.problem(tr("--%1 needs a number from %2 to %3, not \"%4\"")
                                .arg(number.option.names().first())
                                .arg(number.min)
                                .arg(number.max)
                                .arg(options.value(number.option)));
            return EXIT_BAD_INPUT;
        }
        number.target = *value;
    }
    return std::nullopt;
}

std::optional<int> FirmwareCommand::readTargets(const CommandOptions &options, Console &console,
                                                Request &request) const {
    // Digits and dots name an address, never a serial: a wrong one is said as such.
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)+$"));
    for (const QString &target : qAsConst(request.targets)) {
        if (!dotted.match(target).hasMatch())
            continue;
        if (!CardRecord::parseIpv4(target)) {
            console.problem(tr("\"%1\" is not an IPv4 address").arg(target));
            return EXIT_BAD_INPUT;
        }
        if (request.targets.size() > 1) {
            console.problem(tr("An address (%1) is the only target of its upload").arg(target));
            return EXIT_BAD_INPUT;
        }
        request.toAddress = true;
    }
    if (!request.toAddress)
        return std::nullopt;
    // These options only act on a search-based rollout. --all never reaches here with an address,
    // because it allows no target before FILE.
    for (const auto *option :
         {&m_expect, &m_parallel, &m_maxFailures, &m_wait, &m_interface, &m_json}) {
        if (options.isSet(*option)) {
            console.problem(tr("--%1 goes with cards found by a search, not with an address")
                                .arg(option->names().first()));
            return EXIT_BAD_INPUT;
        }
    }
    return std::nullopt;
}

// Returns an empty text only for a valid image, and otherwise a short reason for the caller to
// prefix with the path. CannotOpen uses the system reason when an error code is known.
QString FirmwareCommand::loadImage(const QString &path, QByteArray &bytes) {
    FirmwareImage image(path);
    switch (image.load(bytes)) {
    case FirmwareImage::Status::Valid:
        break;
    case FirmwareImage::Status::CannotOpen:
        return image.openError() != 0 ? FailureText::fileReason(image.openError())
                                      : tr("cannot open the file");
    case FirmwareImage::Status::NotRegular:
        return tr("not a regular file");
    case FirmwareImage::Status::TooLarge:
        return tr("larger than %1 MiB").arg(FirmwareImage::MAX_SIZE / (1024 * 1024));
    case FirmwareImage::Status::InvalidHeader:
        return tr("not a firmware image (header)");
    case FirmwareImage::Status::InvalidHash:
        return tr("not a firmware image (hash)");
    case FirmwareImage::Status::ReadError:
        return tr("the file could not be read");
    }
    return QString();
}

int FirmwareCommand::execute(const CommandOptions &options, Console &console,
                             CardLink &link) const {
    Request request;
    if (const std::optional<int> status = readRequest(options, console, request))
        return *status;

    // Read and checked once, first, so that a wrong file is bad input; the bytes read are
    // what every card gets, whatever happens to the file during a long rollout.
    QByteArray image;
    // Any image problem ends with status 2 before a search or a connection.
    const QString problem = loadImage(request.image, image);
    if (!problem.isEmpty()) {
        console.problem(tr("%1: %2; nothing sent").arg(request.image, problem));
        return EXIT_BAD_INPUT;
    }
    if (!request.toAddress)
        return rollOut(request, image, console, link);

    // The dotted text as numbers (leading zeros are decimal, as the dialogs read them).
    const QHostAddress host(quint32(CardRecord::parseIpv4(request.targets.first()).value_or(0)));
    return report(upload(image, host, console), request.image, host, console);
}

QVector<FirmwareTarget> FirmwareCommand::chooseTargets(const Request &request,
                                                       const QVector<FoundCard> &cards) {
    // warnings runs parallel to cards: warnings.at(i) belongs to cards.at(i).
    const QVector<QVector<SiteWarning>> warnings =
        SiteWarnings::of(cards, HostNetworks::fromSystem());
    QVector<FirmwareTarget> targets;
    QSet<QString> chosen; // a card named twice is upgraded once
    // add turns one found card into a target, once per key. A card that no check below stops keeps
    // the result FirmwareTarget starts with.
    const auto add = [&](int at) {
        const FoundCard &card = cards.at(at);
        if (chosen.contains(card.key()))
            return;
        chosen.insert(card.key());
        FirmwareTarget target;
        target.card = card;
        target.before = card.record->firmwareVersion();
        // The checks are taken in order: conflicting replies first, then a matching
        // --expect-version (Unchanged even when the site check warns), and only then the site
        // warnings.
        if (card.hasConflictingReplies()) {
            // Neither its address nor its version can be taken from the search.
            target.result = FirmwareTarget::Result::NotSent;
            target.reason = FailureText::conflictingReplies();
        } else if (request.expectVersion && target.before == *request.expectVersion) {
            target.result = FirmwareTarget::Result::Unchanged;
        } else if (!warnings.at(at).isEmpty()) {
            // Not sent where the site check warns: no address, outside this computer's
            // networks, an address shared, this computer's address.
            target.result = FirmwareTarget::Result::NotSent;
            QStringList names;
            for (const SiteWarning &warning : warnings.at(at))
                names << warning.name();
            target.reason = names.join(QStringLiteral(", "));
        }
        targets << target;
    };
    // With --all, every card the search found is a target, in search order.
    if (request.all) {
        for (int i = 0; i < cards.size(); ++i)
            add(i);
        return targets;
    }
    for (const QString &name : request.targets) {
        const CardSelector selector = CardSelector::fromText(name);
        QString error;
        const std::optional<FoundCard> card = selector.matchOne(cards, error);
        // A name that matches no single card still becomes a target, keeping the name as typed and
        // the selector's error as its reason.
        if (!card) {
            FirmwareTarget target;
            target.named = name;
            target.result = FirmwareTarget::Result::NotFound;
            target.reason = error;
            targets << target;
            continue;
        }
        // Every found entry with the chosen card's key is offered to add, which keeps only the
        // first, so each card is one target.
        for (int i = 0; i < cards.size(); ++i) {
            if (cards.at(i).key() == card->key())
                add(i);
        }
    }
    return targets;
}

int FirmwareCommand::rollOut(const Request &request, const QByteArray &image, Console &console,
                             CardLink &link) {
    // The record is given to the session before the search.
    LinkSession session(console, link, request.interface);
    session.setRecord(request.record);
    const std::optional<SearchResult> found = session.search();
    if (!found)
        return EXIT_CARD_FAILED;
    QVector<FirmwareTarget> targets = chooseTargets(request, found->cards);

    FirmwareRollout::Settings settings;
    settings.image = image;
    settings.expectVersion = request.expectVersion;
    settings.parallel = request.parallel;
    settings.maxFailures = request.maxFailures;
    // The largest --wait, 86400 s, gives 86,400,000 ms, which fits in an int.
    settings.waitMs = request.waitSeconds * 1000;
    FirmwareRollout rollout(link, settings, targets);
    bool progressShown = false;
    if (console.outIsTerminal()) {
        // This progress line is drawn only on a terminal and rewritten in place with '\r'. The
        // trailing spaces cover the end of a longer earlier line.
        rollout.onProgress = [&console, &progressShown](qint64 bytes, int done, int total) {
            console.out() << '\r'
                          << (total == 1 ? tr("%1 MiB sent, %2 of %3 card done", "one card")
                                         : tr("%1 MiB sent, %2 of %3 cards done", "several cards"))
                                 .arg(mebibytes(bytes))
                                 .arg(done)
                                 .arg(total)
                          << "   ";
            console.out().flush();
            progressShown = true;
        };
    }
    // SIGINT or SIGTERM: the uploads under way stop (their connections closed), and the
    // results so far are written.
    StopSignals stop([&rollout](int) { rollout.stop(); });
    // If the signals cannot be watched, nothing is uploaded and the status is 1.
    if (!stop.isWatching()) {
        console.problem(stop.error());
        return EXIT_CARD_FAILED;
    }
    rollout.run();
    // This ends the last progress line, so the table or JSON starts on a line of its own.
    if (progressShown)
        console.out() << '\n';
    // The record gets the targets after the run, so they carry their final results.
    if (request.record)
        request.record->firmwareSent(targets);

    if (request.json)
        writeJson(request, targets, console.out());
    else
        writeTable(targets, console.out());
    console.out().flush();
    // Problems go to stderr after stdout has been flushed, so the results come first on a shared
    // terminal.
    const int status = reportProblems(targets, console);
    // Every card: an interface that could not be searched may hold some.
    return request.all && session.incomplete() ? EXIT_CARD_FAILED : status;
}

// Each target whose result is not good gives one line "WHO: RESULT (REASON)". WHO is the card's
// name, or the name as typed for a card not found. The reason in parentheses is left out when
// empty.
int FirmwareCommand::reportProblems(const QVector<FirmwareTarget> &targets, Console &console) {
    bool allGood = true;
    for (const FirmwareTarget &target : targets) {
        if (FirmwareTarget::isGood(target.result))
            continue;
        allGood = false;
        const QString who =
            target.card ? SiteWarnings::cardName(*target.card->record) : target.named;
        console.problem(QStringLiteral("%1: %2%3")
                            .arg(Console::printable(who), FirmwareTarget::key(target.result),
                                 target.reason.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" (") + Console::printable(target.reason) +
                                           QLatin1Char(')')));
    }
    return allGood ? EXIT_DONE : EXIT_CARD_FAILED;
}

void FirmwareCommand::writeTable(const QVector<FirmwareTarget> &targets, QTextStream &out) {
    TextTable table({QStringLiteral("SERIAL"), QStringLiteral("MAC"), QStringLiteral("IP"),
                     QStringLiteral("BEFORE"), QStringLiteral("AFTER"), QStringLiteral("RESULT"),
                     QStringLiteral("DETAIL")});
    // QMap keeps its keys sorted, so the recap lists the results by key text, not by order of
    // first appearance.
    QMap<QString, int> counts;
    for (const FirmwareTarget &target : targets) {
        const CardRecord *record = target.card ? target.card->record.get() : nullptr;
        table.addRow({record ? record->serialNumber() : target.named,
                      record ? record->macText() : QString(), record ? record->ipText() : QString(),
                      target.before, target.after, FirmwareTarget::key(target.result),
                      target.reason});
        ++counts[FirmwareTarget::key(target.result)];
    }
    table.write(out);
    QStringList recap;
    for (auto count = counts.constBegin(); count != counts.constEnd(); ++count)
        recap << QStringLiteral("%1 %2").arg(count.value()).arg(count.key());
    // Example: three targets, two of one result and one of another, give "3 cards:" followed by
    // the two counts, joined by ", ".
    out << (targets.size() == 1 ? tr("%1 card: %2", "one card")
                                : tr("%1 cards: %2", "several cards"))
               .arg(targets.size())
               .arg(recap.join(QStringLiteral(", ")))
        << '\n';
}

void FirmwareCommand::writeJson(const Request &request, const QVector<FirmwareTarget> &targets,
                                QTextStream &out) {
    QJsonArray cards;
    QJsonObject counts;
    // Every result key starts at zero, so the counts object always has all keys, even those no
    // target reached.
    for (const QString &key : FirmwareTarget::keys())
        counts.insert(key, 0);
    for (const FirmwareTarget &target : targets) {
        const CardRecord *record = target.card ? target.card->record.get() : nullptr;
        const auto textOrNull = [](const QString &text) {
            return text.isEmpty() ? QJsonValue() : QJsonValue(text);
        };
        const QString key = FirmwareTarget::key(target.result);
        // target is filled only for a name that matched no card. The card's own fields are null
        // then, and they are the ones filled otherwise.
        cards.append(QJsonObject{
            {QStringLiteral("target"), record ? QJsonValue() : QJsonValue(target.named)},
            {QStringLiteral("serial"), record ? QJsonValue(record->serialNumber()) : QJsonValue()},
            {QStringLiteral("mac"), record ? QJsonValue(record->macText()) : QJsonValue()},
            {QStringLiteral("ip"), record ? QJsonValue(record->ipText()) : QJsonValue()},
            {QStringLiteral("interface"),
             target.card ? QJsonValue(target.card->interfaceName) : QJsonValue()},
            {QStringLiteral("before"), textOrNull(target.before)},
            {QStringLiteral("after"), textOrNull(target.after)},
            {QStringLiteral("result"), key},
            {QStringLiteral("reason"), textOrNull(target.reason)}});
        counts.insert(key, counts.value(key).toInt() + 1);
    }
    QJsonObject document{{QStringLiteral("image"), request.image},
                         {QStringLiteral("expect_version"), request.expectVersion
                                                                ? QJsonValue(*request.expectVersion)
                                                                : QJsonValue()},
                         {QStringLiteral("cards"), cards},
                         {QStringLiteral("counts"), counts}};
    out << QJsonDocument(document).toJson(QJsonDocument::Indented);
}

FirmwareUpload::Outcome FirmwareCommand::upload(const QByteArray &image, const QHostAddress &host,
                                                Console &console) {
    FirmwareUpload upload;
    // A local event loop runs the upload here until its finished signal quits the loop.
    QEventLoop loop;
    // SIGINT or SIGTERM: the upload stops and its connection is closed; said as stopped.
    StopSignals stop([&upload](int) { upload.cancel(); });
    if (!stop.isWatching()) {
        console.problem(stop.error());
        return FirmwareUpload::Outcome::Cancelled;
    }
    // Cancelled is what is returned when the signals cannot be watched, when start refuses, or
    // when the loop ends without a result.
    FirmwareUpload::Outcome outcome = FirmwareUpload::Outcome::Cancelled;
    QObject::connect(&upload, &FirmwareUpload::progress, &loop,
                     [&console](int percent) { console.progress(percent); });
    QObject::connect(&upload, &FirmwareUpload::finished, &loop,
                     [&](FirmwareUpload::Outcome result) {
                         outcome = result;
                         loop.quit();
                     });
    // If start refuses, the loop is never entered and no progress is shown.
    if (!upload.start(image, host))
        return FirmwareUpload::Outcome::Cancelled;
    loop.exec();
    // The bar's line is ended before report writes its result.
    console.endProgress();
    return outcome;
}

// Done writes one line to stdout with status 0. Outcomes about the file are named after the path,
// with status 2. Every other outcome is named after the card's address, with status 1.
int FirmwareCommand::report(FirmwareUpload::Outcome outcome, const QString &path,
                            const QHostAddress &host, Console &console) {
    const QString card = tr("Card at %1").arg(host.toString());
    switch (outcome) {
    case FirmwareUpload::Outcome::Done:
        console.out() << card << ": " << tr("firmware sent") << '\n';
        console.out().flush();
        return EXIT_DONE;
    case FirmwareUpload::Outcome::CannotOpen:
    case FirmwareUpload::Outcome::InvalidHeader:
    case FirmwareUpload::Outcome::InvalidHash:
    case FirmwareUpload::Outcome::FileUnreadable:
    case FirmwareUpload::Outcome::FileChanged:
        console.problem(QStringLiteral("%1: %2").arg(path, FirmwareRollout::outcomeText(outcome)));
        return EXIT_BAD_INPUT;
    // Every outcome not listed above counts as the card's failure.
    default:
        break;
    }
    console.problem(QStringLiteral("%1: %2").arg(card, FirmwareRollout::outcomeText(outcome)));
    return EXIT_CARD_FAILED;
}
