#pragma once
// Planejamento > "Endereçar em sequência…": the installer picks the cards (those with an
// address warning are checked at first), gives the first address, the mask, the gateway,
// the addresses to leave out and the order, and sees at once which card gets which
// address and every address skipped with its reason (AddressBatch decides). "Aplicar"
// hands the plan to the window's plan application, "Salvar como planejamento…" writes it
// as a plan sheet, "Cancelar" sends nothing.

#include "addressbatch.h"
#include "hostnetworks.h"

#include <QDialog>

#include <memory>

namespace Ui {
class AddressBatchDialog;
}

class AddressBatchDialog : public QDialog {
    Q_OBJECT

public:
    enum class Choice { Cancel, Apply, Save };

    // `listed`: every card of the search, the oldest answer first; `planAddresses`: the
    // addresses of the open plan's rows.
    AddressBatchDialog(const QVector<FoundCard> &listed, const HostNetworks &networks,
                       const QSet<quint32> &planAddresses, QWidget *parent = nullptr);
    ~AddressBatchDialog() override;

    Choice choice() const { return m_choice; }
    // The cards of the batch as the plan names them (empty while the form is not valid
    // or the range runs out).
    QVector<FoundCard> plannedCards() const;

private:
    void fillCards();
    void refresh();
    // The request the form gives, or why not.
    std::optional<AddressBatch::Request> request(QString &problem) const;
    QVector<FoundCard> checkedCards() const;
    void showPreview(const AddressBatch::Outcome &outcome);
    void finishWith(Choice choice);
    static QString reasonText(const AddressBatch::Skipped &skipped);

    std::unique_ptr<Ui::AddressBatchDialog> ui;
    QVector<FoundCard> m_listed; // each card once
    QVector<FoundCard> m_all;    // as the search gave them
    HostNetworks m_networks;
    QSet<quint32> m_planAddresses;
    std::optional<AddressBatch::Request> m_request;
    AddressBatch::Outcome m_outcome;
    Choice m_choice = Choice::Cancel;
};
