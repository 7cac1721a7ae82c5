/*
 * Fills a four-column table with one row per entry (serial, MAC, outcome name, detail) and counts
 * each outcome for a summary line. The retry button is shown only when some entry refused its
 * login, and its click is forwarded as retryLoginRequested.
 */
#include "planresultdialog.h"

#include "ui_planresultdialog.h"

#include <QMap>
#include <QPushButton>

#include <algorithm>

PlanResultDialog::PlanResultDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::PlanResultDialog>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("planResultDialog"));
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->retryLoginButton, &QPushButton::clicked, this,
            &PlanResultDialog::retryLoginRequested);
}

PlanResultDialog::~PlanResultDialog() = default;

void PlanResultDialog::setResults(const QVector<PlanEntry> &entries,
                                  const QVector<EntryResult> &results) {
    ui->resultTable->setRowCount(entries.size());
    QMap<EntryResult::Outcome, int> counts;
    for (int row = 0; row < entries.size(); ++row) {
        // results must hold at least as many items as entries; row i takes results[i].
        const EntryResult &result = results.at(row);
        ++counts[result.outcome];
        // Texts from cards are items' plain text, never markup.
        const QStringList cells{entries.at(row).serial, entries.at(row).mac,
                                EntryResult::name(result.outcome), result.detail};
        for (int column = 0; column < cells.size(); ++column)
            ui->resultTable->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    ui->resultTable->resizeColumnsToContents();
    QStringList summary;
    // QMap iterates in ascending order of Outcome values, so the summary's parts, joined by "; ",
    // always come in that order, whatever order the rows are in.
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        summary << tr("%1: %2").arg(EntryResult::name(it.key())).arg(it.value());
    ui->summaryLabel->setText(summary.join(QStringLiteral("; ")));
    ui->retryLoginButton->setVisible(
        std::any_of(entries.cbegin(), entries.cend(), [](const PlanEntry &entry) {
            return entry.hold == PlanEntry::Hold::WrongLogin;
        }));
}
