#include "cardtexts.h"

QString CardTexts::detailsHtml(const CardRecord &record, const QString &interfaceName) {
    // Every value comes from the card and is shown as text, never as markup.
    const QString spaces = QStringLiteral("&nbsp;&nbsp;&nbsp;");
    QString html;
    // A card with no address yet (waiting for DHCP) has no page to point to.
    html += tr("URL para acesso:") + spaces +
            (record.ip() == 0 ? tr("(sem endereço IP)")
                              : (QStringLiteral("http://") + record.ipText()).toHtmlEscaped());
    html += tr("<br>Versão de firmware:") + spaces + record.firmwareVersion().toHtmlEscaped();
    html += tr("<br>Máscara de rede:") + spaces + record.maskText().toHtmlEscaped();
    html += tr("<br>Default gateway:") + spaces + record.gatewayText().toHtmlEscaped();
    html += tr("<br>Protegido por senha:") + spaces +
            (record.passwordProtected() ? tr("Sim") : tr("Não"));
    html += tr("<br>Interface de rede:") + spaces + interfaceName.toHtmlEscaped();
    return html;
}

QString CardTexts::settingNames(const QStringList &names) {
    // Each goes inside a sentence: "Planejamento: difere (IP, máscara)".
    static const struct {
        const char *name;
        const char *words;
    } settings[] = {
        {"dhcp", QT_TRANSLATE_NOOP("MainWindow", "DHCP")},
        {"ip", QT_TRANSLATE_NOOP("MainWindow", "IP")},
        {"mask", QT_TRANSLATE_NOOP("MainWindow", "máscara")},
        {"gateway", QT_TRANSLATE_NOOP("MainWindow", "gateway")},
        {"protected", QT_TRANSLATE_NOOP("MainWindow", "proteção por senha")},
        {"user", QT_TRANSLATE_NOOP("MainWindow", "usuário")},
        {"password", QT_TRANSLATE_NOOP("MainWindow", "senha")},
    };
    QStringList words;
    for (const QString &name : names) {
        QString word = name;
        for (const auto &setting : settings) {
            if (name == QLatin1String(setting.name))
                word = tr(setting.words);
        }
        words << word;
    }
    return words.join(QStringLiteral(", "));
}

QString CardTexts::csvHeader() {
    //: The exported list's header line. Keep it as it is: idevuva-cli apply reads the
    //: list back by these column names, whatever the language of the program that wrote it.
    return tr("IP;Número de série;MAC ADDRESS");
}

QString CardTexts::csvLine(const CardRecord &record) {
    return csvField(record.ipText()) + QLatin1Char(';') + csvField(record.serialNumber()) +
           QLatin1Char(';') + csvField(record.macText());
}

QString CardTexts::csvField(const QString &text) {
    // The texts come from the cards, and anyone on the segment can send one. A
    // spreadsheet takes a field that begins with = + - @ (or a tab or carriage return,
    // which it skips) for a formula: such a field gets a leading apostrophe, which makes
    // it text. Reading the file back (idevuva-cli apply) removes that apostrophe again;
    // so that a text that begins with apostrophes before such a character reads back as
    // it was, it gets one more too.
    QString field = text;
    int apostrophes = 0;
    while (apostrophes < field.size() && field.at(apostrophes) == QLatin1Char('\''))
        ++apostrophes;
    if (apostrophes < field.size() && QStringLiteral("=+-@\t\r").contains(field.at(apostrophes)))
        field.prepend(QLatin1Char('\''));
    if (!field.contains(QLatin1Char(';')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')))
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}
