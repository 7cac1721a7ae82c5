#pragma once
// The language of a program's texts, chosen from the system's locale at start.
//
// The window's texts are written in Brazilian Portuguese, the command-line program's in
// English. A locale whose language is the texts' own language, and the C/POSIX locale,
// get the texts as written; every other locale gets the translation into the other
// language. A Portuguese window also gets Qt's own Brazilian Portuguese texts for the
// standard dialogs and buttons.
//
// The system's locale follows LC_ALL, LC_MESSAGES and LANG, and LANGUAGE picks the
// language within it (LANGUAGE=en), as for every other program; LANGUAGE does not apply
// to the C locale.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QCoreApplication;
class QTranslator;

class UiLanguage {
public:
    enum class Program { Window, CommandLine };
    enum class Language { Portuguese, English };

    // The language a program's texts are shown in for `locale`.
    static Language languageFor(Program program, const QLocale &locale);

    // The translation files (.qm) to load for `locale`, in order: the program's own
    // (built into it, under ":/translations/") and Qt's (from its translations folder).
    static QStringList filesFor(Program program, const QLocale &locale);

    // Loads the files for `locale` and installs them into the application. The
    // translators are kept by the returned object; the texts stay translated while it
    // lives. A file that cannot be loaded is left out (the texts stay as written).
    class Installed {
    public:
        Installed();
        ~Installed();
        Installed(Installed &&) noexcept;
        Installed &operator=(Installed &&) noexcept;
        // The files that were loaded and installed.
        QStringList files() const { return m_files; }

    private:
        friend class UiLanguage;
        std::vector<std::unique_ptr<QTranslator>> m_translators;
        QStringList m_files;
    };
    static Installed install(Program program, const QLocale &locale = QLocale::system());

private:
    // The language the locale's user reads: LANGUAGE's first choice for the system's
    // locale, else the locale's own.
    static QLocale::Language readerLanguage(const QLocale &locale);
};
