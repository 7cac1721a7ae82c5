/*
 * Picks the translation files for the window or command-line program from a locale, loads them
 * into QTranslators and installs them in the application. Installed owns the translators and
 * removes them from QCoreApplication when it is destroyed or assigned over, so they stay active
 * only while the returned object lives.
 */
#include "uilanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in a static function at file
// scope.
static void initTranslationResources() {
    // The translations live in a static library: register them before they are loaded.
    Q_INIT_RESOURCE(translations);
}

namespace {

const char *const WINDOW_ENGLISH = ":/translations/idevuva_en.qm";
const char *const COMMAND_LINE_PORTUGUESE = ":/translations/idevuva-cli_pt.qm";
// The core's texts (the failure sentences, the settings rules), written in English.
const char *const CORE_PORTUGUESE = ":/translations/idevuva-core_pt.qm";
// Qt's own texts (the file dialog, the standard buttons), from qttranslations5-l10n.
const char *const QT_PORTUGUESE = "qtbase_pt_BR.qm";

bool isCLocale(const QLocale &locale) {
    return locale.language() == QLocale::C;
}

} // namespace

UiLanguage::Installed::Installed() = default;
UiLanguage::Installed::~Installed() {
    for (const auto &translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
}
UiLanguage::Installed::Installed(Installed &&) noexcept = default;
UiLanguage::Installed &UiLanguage::Installed::operator=(Installed &&other) noexcept {
    if (this != &other) {
        // Removing these first keeps QCoreApplication from holding translators that the assignment
        // below destroys.
        for (const auto &translator : m_translators)
            QCoreApplication::removeTranslator(translator.get());
        m_translators = std::move(other.m_translators);
        m_files = std::move(other.m_files);
    }
    return *this;
}

QLocale::Language UiLanguage::readerLanguage(const QLocale &locale) {
    // For the system's locale the first entry is LANGUAGE's first choice, if set.
    const QStringList languages = locale.uiLanguages();
    if (!languages.isEmpty()) {
        // An entry naming the C language is skipped in favour of the locale's own language.
        const QLocale first(languages.first());
        if (first.language() != QLocale::C)
            return first.language();
    }
    return locale.language();
}

UiLanguage::Language UiLanguage::languageFor(Program program, const QLocale &locale) {
    // The window's texts are written in Portuguese and the command line's in English; a C locale
    // gets that written language unchanged.
    const Language written = program == Program::Window ? Language::Portuguese : Language::English;
    if (isCLocale(locale))
        return written;
    return readerLanguage(locale) == QLocale::Portuguese ? Language::Portuguese : Language::English;
}

QStringList UiLanguage::filesFor(Program program, const QLocale &locale) {
    const Language language = languageFor(program, locale);
    if (language == Language::English)
        return program == Program::Window ? QStringList{QString::fromLatin1(WINDOW_ENGLISH)}
                                          : QStringList{};
    if (program == Program::CommandLine)
        return {QString::fromLatin1(COMMAND_LINE_PORTUGUESE), QString::fromLatin1(CORE_PORTUGUESE)};
    // For example, the window under the C locale is already Portuguese, so only the
    // English-written core texts need translating and Qt's file is left out.
    if (isCLocale(locale))
        return {QString::fromLatin1(CORE_PORTUGUESE)};
    // For a Portuguese window under a real locale, Qt's own translation is also loaded from Qt's
    // installed translations directory.
    return {QString::fromLatin1(CORE_PORTUGUESE),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QLatin1Char('/') +
                QString::fromLatin1(QT_PORTUGUESE)};
}

UiLanguage::Installed UiLanguage::install(Program program, const QLocale &locale) {
    initTranslationResources();
    Installed installed;
    for (const QString &file : filesFor(program, locale)) {
        auto translator = std::make_unique<QTranslator>();
        // A file that fails to load is skipped without an error, so m_files lists only the files
        // actually in use.
        if (!translator->load(file))
            continue;
        QCoreApplication::installTranslator(translator.get());
        installed.m_translators.push_back(std::move(translator));
        installed.m_files << file;
    }
    return installed;
}
