#pragma once
// idevuva-cli address: new cards given addresses from a range in one go. One search; the
// cards named (or every card that needs an address); each address from --from on goes to
// the next card unless something has it (see AddressBatch), and the addresses skipped
// are said with their reasons. The plan is written as the plan sheet `apply` reads (the
// bytes of `list --as-plan`), or carried out as `apply` does.

#include "command.h"

#include "addressbatch.h"

#include <QCoreApplication>

class AddressCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(AddressCommand)

public:
    AddressCommand();

    // A skipped address's reason in words ("card SN-B, MAC ...", "this computer's address").
    static QString reasonText(const AddressBatch::Skipped &skipped);

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    struct Settings {
        AddressBatch::Request request;
        AddressBatch::Order order = AddressBatch::Order::Serial;
        QStringList names; // the cards named
        bool needingAddress = false;
        bool json = false;
        QString interface;
    };
    std::optional<QString> readSettings(const CommandOptions &options, Settings &settings) const;
    static void write(const AddressBatch::Outcome &outcome, const AddressBatch::Request &request,
                      bool json, Console &console);

    const QCommandLineOption m_needingAddress;
    const QCommandLineOption m_from;
    const QCommandLineOption m_mask;
    const QCommandLineOption m_gateway;
    const QCommandLineOption m_order;
    const QCommandLineOption m_skip;
    const QCommandLineOption m_json;
    const QCommandLineOption m_interface;
};
