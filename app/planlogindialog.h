#pragma once
// The login of the protected cards of a plan, asked once for every user they report:
// the user (the cards' own, filled in) and the password, which serves each card of that
// user whose password it is.

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class PlanLoginDialog;
}

class PlanLoginDialog : public QDialog {
    Q_OBJECT

public:
    // `cards` names the cards that report `user` ("SN-A, MAC 02:5A:...").
    PlanLoginDialog(const QString &user, const QStringList &cards, QWidget *parent = nullptr);
    ~PlanLoginDialog() override;

    QString user() const;
    QString password() const;

private:
    std::unique_ptr<Ui::PlanLoginDialog> ui;
};
