#pragma once
// What applying a plan did to each card that differed from it: applied and verified, not
// verified, refused, no answer (with the reason), and the count of each.

#include "provisioner.h"

#include <QDialog>

#include <memory>

namespace Ui {
class PlanResultDialog;
}

class PlanResultDialog : public QDialog {
    Q_OBJECT

public:
    explicit PlanResultDialog(QWidget *parent = nullptr);
    ~PlanResultDialog() override;

    // One row for each entry, with its result; "Tentar o login de novo" shows when a
    // card refused its login.
    void setResults(const QVector<PlanEntry> &entries, const QVector<EntryResult> &results);

signals:
    // The user asks to type the login of the cards that refused it again.
    void retryLoginRequested();

private:
    std::unique_ptr<Ui::PlanResultDialog> ui;
};
