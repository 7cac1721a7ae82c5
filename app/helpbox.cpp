/*
 * Shows the program's about box: its version, build time, page, the three steps of use and the
 * legend of marks and shortcuts, all in one modal message box.
 */
#include "helpbox.h"

#include <QMessageBox>

namespace {
const QString SOFTWARE_PAGE = QStringLiteral("https://varnel.example/software/idevuva");
}

QString HelpBox::legend() {
    // Each legend entry starts on its own line, indented with a dash.
    const QString item = QStringLiteral("\n    - ");
    // The words describe the images of the list's marks (red circle for a conflict, yellow
    // triangle for a warning, blue star for new, plan marks on the serial) and must follow them if
    // those images change.
    return tr("Marcas da lista:") + item +
           tr("círculo vermelho com \"!\" (IP): o endereço é de outra placa ou deste "
              "computador, ou respostas divergentes (registros diferentes para um MAC: nada "
              "é enviado à placa)") +
           item +
           tr("triângulo amarelo com \"!\" (IP): placa sem endereço ainda, ou fora da rede "
              "deste computador") +
           item + tr("estrela azul (MAC): placa nova, que a primeira busca não listou") + item +
           tr("com um planejamento aberto (número de série): visto verde conforme, \"≠\" "
              "amarelo difere, \"+\" cinza fora do planejamento") +
           item + tr("linha cinzenta com \"−\": placa do planejamento que não respondeu") +
           QStringLiteral("\n\n") +
           tr("Ctrl+L filtra a lista (Esc limpa); o menu Exibir mostra só parte das placas.") +
           QLatin1Char('\n') +
           tr("Ctrl+C copia o número de série, o MAC e o IP da placa selecionada.") +
           QLatin1Char('\n') +
           tr("O botão direito do mouse abre o menu da placa: interface WEB, primeiros "
              "ajustes, procurar, copiar.") +
           QLatin1Char('\n') +
           tr("Planejamento: abra uma planilha (a de idevuva-cli apply) para comparar as "
              "placas com ela; \"Exportar planejamento\" salva as placas listadas nessa "
              "planilha.");
}

void HelpBox::show(const QString &version) {
    // The date and time the compiler processed this file, not when the program runs; rebuilding
    // only other files leaves it unchanged.
    const QString stamp =
        QStringLiteral(__DATE__) + QStringLiteral(" - ") + QStringLiteral(__TIME__);
    QMessageBox box;
    // The version comes from the caller and is appended as given.
    box.setText(QStringLiteral("VARNEL ZORED Idevuva ") + version);
    box.setInformativeText(tr("Compilado em: ") + stamp + QStringLiteral("\n\n") + SOFTWARE_PAGE +
                           QStringLiteral("\n\n") +
                           tr("    - Clique em procurar dispositivos\n"
                              "    - Selecione as configurações iniciais de rede e segurança\n"
                              "    - Clique duas vezes para acessar a interface WEB") +
                           QStringLiteral("\n\n") + legend());
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // exec() blocks until OK is pressed; the box lives on the stack and goes when show returns.
    box.exec();
}
