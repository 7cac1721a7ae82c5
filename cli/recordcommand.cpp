/*
 * Implements the record subcommand. execute checks that the positional word is check or prune and
 * that the options fit it, opens the site record for reading and hands the store to check or
 * prune. check prints each fault the store reports, or one line saying the record passes, and its
 * exit status tells whether faults were found. prune removes what ended before the --before time
 * and prints how many searches, card states, cards and actions went. Every usage or store problem
 * gives EXIT_BAD_INPUT.
 */
#include "recordcommand.h"

#include "exitstatus.h"
#include "recordsession.h"

RecordCommand::RecordCommand()
    : Command(QStringLiteral("record"),
              QStringLiteral("record check|prune [--before WHEN] [--actions]"),
              tr("check or prune the site record"),
              tr("check: runs the engine's integrity check and the record's own (exit status\n"
                 "0 when it passes, 1 when it finds faults, listed). prune: removes the\n"
                 "searches and the card states that ended before WHEN (an ISO 8601 date or\n"
                 "date-time), and cards left without states; the actions are kept unless\n"
                 "--actions is given."),
              1, 1),
      m_before(QStringLiteral("before"), tr("prune: what ended before WHEN."),
               QStringLiteral("WHEN")),
      m_actions(QStringLiteral("actions"), tr("prune: the actions before WHEN too.")) {
    addOption(m_before);
    addOption(m_actions);
}

int RecordCommand::execute(const CommandOptions &options, Console &console, CardLink &) const {
    const QString what = options.positional().first();
    if (what != QLatin1String("check") && what != QLatin1String("prune")) {
        console.problem(tr("record takes check or prune, not \"%1\"").arg(what));
        return EXIT_BAD_INPUT;
    }
    // --before and --actions only mean something to prune, so giving them with check is refused
    // rather than ignored.
    if (what == QLatin1String("check") && (options.isSet(m_before) || options.isSet(m_actions))) {
        console.problem(tr("--before and --actions are prune's"));
        return EXIT_BAD_INPUT;
    }
    if (what == QLatin1String("prune") && !options.isSet(m_before)) {
        console.problem(tr("record prune needs --before WHEN"));
        return EXIT_BAD_INPUT;
    }
    // The time is parsed here so that a bad value fails before the store is opened; prune parses
    // it again and relies on this check having passed.
    if (what == QLatin1String("prune") && !RecordSession::parseWhen(options.value(m_before))) {
        console.problem(tr("--before needs an ISO 8601 date or date-time, not \"%1\"")
                            .arg(options.value(m_before)));
        return EXIT_BAD_INPUT;
    }
    QString problem;
    // A record that is off or cannot be opened gives no store, and the reason reader() filled in
    // is printed.
    RecordStore *store = options.record() ? options.record()->reader(&problem) : nullptr;
    if (!store) {
        console.problem(problem);
        return EXIT_BAD_INPUT;
    }
    return what == QLatin1String("check") ? check(*store, console)
                                          : prune(options, *store, console);
}

int RecordCommand::check(RecordStore &store, Console &console) const {
    const RecordResult<QStringList> faults = store.check();
    if (!faults.ok()) {
        console.problem(faults.problem);
        return EXIT_BAD_INPUT;
    }
    for (const QString &fault : faults.value)
        console.out() << Console::printable(fault) << '\n';
    // The pass line is printed only when no faults were listed, so the output is either the
    // faults, one per line, or a single line naming the record.
    if (faults.value.isEmpty())
        console.out() << tr("%1: the record passes its checks").arg(store.location().displayName())
                      << '\n';
    console.out().flush();
    // A check that could not run is bad input, kept apart from a check that ran and found faults,
    // which is a card failure status.
    return faults.value.isEmpty() ? EXIT_DONE : EXIT_CARD_FAILED;
}

int RecordCommand::prune(const CommandOptions &options, RecordStore &store,
                         Console &console) const {
    const std::optional<qint64> before = RecordSession::parseWhen(options.value(m_before));
    // before always holds a value here because execute refused text parseWhen could not read;
    // --actions decides whether actions are pruned too.
    const RecordResult<RecordStore::Pruned> pruned = store.prune(*before, options.isSet(m_actions));
    if (!pruned.ok()) {
        console.problem(pruned.problem);
        return EXIT_BAD_INPUT;
    }
    console.out() << tr("removed %1 searches, %2 card states, %3 cards and %4 actions")
                         .arg(pruned.value.searches)
                         .arg(pruned.value.states)
                         .arg(pruned.value.cards)
                         .arg(pruned.value.actions)
                  << '\n';
    console.out().flush();
    return EXIT_DONE;
}
