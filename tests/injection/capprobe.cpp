// A style plugin as a local attacker would write one, for the injection test: once
// loaded into the program (through QT_PLUGIN_PATH and QT_STYLE_OVERRIDE), it records
// the capabilities of the process it runs in and of that process's children (the
// capture helper), waits for the main window's search to list CAPPROBE_ROWS cards (or
// 15 s), writes what the window shows to CAPPROBE_OUT and ends the program.

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProxyStyle>
#include <QStylePlugin>
#include <QTableView>
#include <QTextBrowser>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

namespace {

QString capabilityLines(const QString &statusPath) {
    QFile file(statusPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("CapEff:") || line.startsWith("CapPrm:"))
            lines += QString::fromLatin1(line.simplified()) + QLatin1Char('\n');
    }
    return lines;
}

// The rows the card table shows (whatever model is behind it).
int rowsOf(const QTableView *table) {
    return table->model() != nullptr ? table->model()->rowCount() : 0;
}

// The program's children (the capture helper), from every thread's list.
QStringList childProcesses() {
    QStringList pids;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/children"));
        if (file.open(QIODevice::ReadOnly))
            pids += QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return pids;
}

class Probe : public QObject {
public:
    explicit Probe(QObject *parent) : QObject(parent) {
        m_out = qEnvironmentVariable("CAPPROBE_OUT");
        m_rows = qEnvironmentVariableIntValue("CAPPROBE_ROWS");
        m_own = capabilityLines(QStringLiteral("/proc/self/status"));
        connect(&m_timer, &QTimer::timeout, this, &Probe::look);
        m_timer.start(200);
    }

private:
    void look() {
        QTableView *table = nullptr;
        QTextBrowser *status = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (table == nullptr)
                table = window->findChild<QTableView *>(QStringLiteral("cardTable"));
            if (status == nullptr)
                status = window->findChild<QTextBrowser *>(QStringLiteral("detailsBrowser"));
        }
        ++m_looks;
        // The helper lives from the first search on; its rights are read while it runs.
        for (const QString &pid : childProcesses()) {
            const QString lines =
                capabilityLines(QStringLiteral("/proc/%1/status").arg(pid.trimmed()));
            if (!lines.isEmpty())
                m_helper = lines;
        }
        const bool searched = status != nullptr &&
                              !status->toPlainText().startsWith(QStringLiteral("Procurando")) &&
                              m_looks > 15;
        const bool listed = table != nullptr && rowsOf(table) >= m_rows && m_rows > 0;
        if (!listed && !(m_rows == 0 && searched) && m_looks < 75)
            return;
        QFile file(m_out);
        if (file.open(QIODevice::WriteOnly)) {
            QTextStream out(&file);
            out << "program:\n" << m_own << "helper:\n" << m_helper;
            out << "rows=" << (table ? rowsOf(table) : -1) << '\n';
            for (int row = 0; table != nullptr && row < rowsOf(table); ++row)
                out << "card=" << table->model()->index(row, 1).data().toString() << '\n';
            out << "status=" << (status ? status->toPlainText() : QString()) << '\n';
        }
        m_timer.stop();
        QCoreApplication::exit(0);
    }

    QString m_out;
    int m_rows = 0;
    int m_looks = 0;
    QString m_own;
    QString m_helper;
    QTimer m_timer;
};

class CapProbePlugin : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "capprobe.json")
public:
    QStyle *create(const QString &key) override {
        if (key.compare(QLatin1String("capprobe"), Qt::CaseInsensitive) != 0)
            return nullptr;
        static bool started = false;
        if (!started) {
            started = true;
            new Probe(qApp); // owned by the application
        }
        return new QProxyStyle(QStringLiteral("Fusion"));
    }
};

} // namespace

#include "capprobe.moc"
