#include "helpbox.h"

#include <QMessageBox>

namespace {
const QString SOFTWARE_PAGE = QStringLiteral("https://varnel.example/software/idevuva");
}

void HelpBox::show(const QString &version) {
    const QString stamp =
        QStringLiteral(__DATE__) + QStringLiteral(" - ") + QStringLiteral(__TIME__);
    QMessageBox box;
    box.setText(QStringLiteral("VARNEL ZORED Idevuva ") + version);
    box.setInformativeText(tr("Compilado em: ") + stamp + QStringLiteral("\n\n") + SOFTWARE_PAGE +
                           QStringLiteral("\n\n") +
                           tr("    - Clique em procurar dispositivos\n"
                              "    - Selecione as configurações iniciais de rede e segurança\n"
                              "    - Clique duas vezes para acessar a interface WEB"));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}
