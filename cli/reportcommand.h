#pragma once
// report: the handover report of a site from the site record, as PDF, HTML, CSV or
// JSON: the cards with their addresses, protection and firmware, the actions of the
// span with their outcomes, the cards absent. It reads the record and never searches;
// no password, nor anything made from one, is in it.

#include "command.h"

#include "reportbuilder.h"

#include <QByteArray>

class ReportCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(ReportCommand)

public:
    ReportCommand();

    enum class Format { Pdf, Html, Csv, Json };
    // The format --format names, else the one the output file's extension names, else PDF.
    static std::optional<Format> formatOf(const QString &asked, const QString &file);
    static QByteArray write(const HandoverReport &report, Format format);
    // The user's full name from the account, else the login name.
    static QString accountName();

protected:
    bool readsRecordOnly() const override { return true; }
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    // The options turned into the builder's; the problem (bad usage) when one cannot be read.
    std::optional<QString> builderOptions(const CommandOptions &options,
                                          ReportBuilder::Options &built) const;
    static bool save(const QString &file, const QByteArray &bytes, QString *problem);

    QCommandLineOption m_since;
    QCommandLineOption m_plan;
    QCommandLineOption m_format;
    QCommandLineOption m_technician;
    QCommandLineOption m_date;
    QCommandLineOption m_output;
};
