/*
 * Turns a card's record into the texts the window shows and exports: an HTML details block whose
 * values are escaped while the translated labels stay markup, and semicolon-separated CSV lines
 * whose fields are quoted only when needed.
 */
#include "cardtexts.h"

#include <QCoreApplication>

namespace {

// Every text here is looked up in the "MainWindow" context, the same as the window's other texts.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

QString CardTexts::detailsHtml(const upsdevice &device)
{
    // Every value comes from the card and is shown as text, never as markup.
    const QString spaces = QStringLiteral("&nbsp;&nbsp;&nbsp;");
    QString html;
    html += tr("URL para acesso:") + spaces + (QStringLiteral("http://") + device.ipText()).toHtmlEscaped();
    html += tr("<br>Versão de firmware:") + spaces + device.firmwareVersion().toHtmlEscaped();
    html += tr("<br>Máscara de rede:") + spaces + device.maskText().toHtmlEscaped();
    html += tr("<br>Default gateway:") + spaces + device.gatewayText().toHtmlEscaped();
    html += tr("<br>Protegido por senha:") + spaces + (device.passwordProtected() ? tr("Sim") : tr("Não"));
    return html;
}

QString CardTexts::csvHeader()
{
    return tr("IP;Número de série;MAC ADDRESS");
}

QString CardTexts::csvLine(const upsdevice &device)
{
    return csvField(device.ipText()) + QLatin1Char(';') + csvField(device.serialNumber()) +
           QLatin1Char(';') + csvField(device.macText());
}

QString CardTexts::csvField(const QString &text)
{
    // A field with no semicolon, quote or line break goes out as it is.
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled and the field wrapped: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
