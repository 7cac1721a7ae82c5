#pragma once
// The program's link to the cards: searches on every usable interface at once and
// commands to one card, each with a deadline of its own. The link holds no right to
// capture: every frame goes in and out through the capture helper, a small program of
// its own that the link starts and talks to. Each program's main() makes one link and
// hands it to whoever needs it.

#include "capturehelper.h"
#include "commandresult.h"
#include "foundcard.h"
#include "linkerror.h"
#include "proberesult.h"
#include "searchresult.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LinkQueue;
class QObject;

class CardLink {
public:
    // How long a search collects replies, and how long a command waits for its answer,
    // unless the request asks for another deadline. A link's searches use its own window,
    // SEARCH_WINDOW unless set otherwise.
    static constexpr std::chrono::milliseconds SEARCH_WINDOW{2500};
    static constexpr std::chrono::milliseconds ANSWER_WINDOW{3000};

    // Where a search looks when it is not given an interface: every usable interface
    // (the program's searches), one interface, or nowhere (the search then ends at once
    // and finds nothing).
    struct SearchScope {
        enum class Kind { EveryInterface, OneInterface, Nowhere };
        Kind kind = Kind::EveryInterface;
        QString interfaceName; // OneInterface
        static SearchScope only(const QString &name) { return {Kind::OneInterface, name}; }
        static SearchScope nowhere() { return {Kind::Nowhere, QString()}; }
    };

    // `helperPath` overrides where the capture helper is looked for.
    explicit CardLink(const QString &helperPath = QString());
    CardLink(const QString &helperPath, SearchScope scope);
    ~CardLink();
    CardLink(const CardLink &) = delete;
    CardLink &operator=(const CardLink &) = delete;

    // The interfaces that can carry card frames (up, not loopback, with a 6-byte
    // Ethernet address), as the capture helper lists them; the error when it cannot.
    QStringList usableInterfaces(LinkError *error = nullptr);
    // The interface's own Ethernet address (no privilege needed to read it).
    static std::optional<MacAddress> adapterMac(const QString &name);

    // How long this link's searches collect replies when a search is not given a window
    // of its own: SEARCH_WINDOW until set (a small, quick segment may ask for less). Kept
    // within what the helper takes (1 ms to 10 s).
    void setSearchWindow(std::chrono::milliseconds window);
    std::chrono::milliseconds searchWindow() const { return m_searchWindow; }
    // The search window a user may ask for in the programs' environment variable
    // SEARCH_WINDOW_VARIABLE, in whole milliseconds ("700"); nothing for any other text
    // or a number outside these bounds. The helper sends at most four discoveries a second
    // on each interface: with a shorter window, searches made one after the other (list
    // --wait, watch) would be refused.
    static constexpr const char *SEARCH_WINDOW_VARIABLE = "IDEVUVA_SEARCH_WINDOW_MS";
    static constexpr std::chrono::milliseconds SHORTEST_ASKED_WINDOW{250};
    static constexpr std::chrono::milliseconds LONGEST_ASKED_WINDOW{10000};
    static std::optional<std::chrono::milliseconds> askedSearchWindow(const QString &milliseconds);

    // Every usable interface searched at once (or only `onlyInterface`, else the link's
    // scope): one request to the helper, which broadcasts on each interface, names the
    // interfaces it used and passes on the replies of `window` (the link's search window
    // when none is given). Blocks; for the command line, tools and tests.
    SearchResult searchAll(const QString &onlyInterface = QString(),
                           std::optional<std::chrono::milliseconds> window = std::nullopt);
    // Sends one command to one card out of `interfaceName` and waits for its final
    // reply, for `window` at most. Only frames from the card asked count (for a MAC
    // write, also from the address being written). Blocks.
    CommandResult command(const QString &interfaceName, const MacAddress &destination, int code,
                          const RecordBytes &record,
                          std::chrono::milliseconds window = ANSWER_WINDOW);

    // The same, without blocking: the calling thread's event loop delivers each card as
    // its reply comes in (`onCard`) and the outcome (`onDone`). Requests run one after
    // the other; nothing is delivered once `context` is gone, and a request whose
    // context is gone before its turn never goes out. A deadline counts from when its
    // request is sent.
    void searchAllAsync(QObject *context, std::function<void(const FoundCard &)> onCard,
                        std::function<void(const SearchResult &)> onDone,
                        std::optional<std::chrono::milliseconds> window = std::nullopt);
    void sendCommandAsync(QObject *context, const QString &interfaceName,
                          const MacAddress &destination, int code, const RecordBytes &record,
                          std::function<void(const CommandResult &)> onDone,
                          std::chrono::milliseconds window = ANSWER_WINDOW);
    // Which of `addresses` (1 to capture::MAX_PROBE_ADDRESSES, as QHostAddress numbers)
    // some host on the segment of `interfaceName` claims: the helper sends an ARP probe
    // (sender address 0.0.0.0) for each, spread one a millisecond, then listens for
    // `window`; paced as a search on that interface (LinkError::Busy beyond). Blocks.
    ProbeResult probeAddresses(const QString &interfaceName, const QVector<quint32> &addresses,
                               std::chrono::milliseconds window);
    // The same without blocking, queued with the link's other requests: `onDone` gets
    // the outcome through the calling thread's event loop (never once `context` is gone).
    void probeAddressesAsync(QObject *context, const QString &interfaceName,
                             const QVector<quint32> &addresses, std::chrono::milliseconds window,
                             std::function<void(const ProbeResult &)> onDone);

    // True while an asynchronous request runs or waits.
    bool isBusy() const;

    // The helper's process while it runs, -1 otherwise (for tests).
    pid_t helperPid() const { return m_helper.pid(); }

private:
    class SearchCollector;
    class CommandCollector;
    // The discovery of a search; none when the search goes nowhere.
    std::optional<capture::Request> discoverRequest(const QString &onlyInterface,
                                                    std::chrono::milliseconds window) const;

    CaptureHelper m_helper;
    std::unique_ptr<LinkQueue> m_queue; // after the helper: goes first
    SearchScope m_scope;
    std::chrono::milliseconds m_searchWindow = SEARCH_WINDOW;
};
