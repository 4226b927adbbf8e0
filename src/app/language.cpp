#include "app/language.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

namespace zelta {
namespace {

// Where the build embeds the compiled catalogues.
constexpr auto kCataloguePath = u":/i18n/zelta-control_";

QString catalogue_file(const QString& language)
{
    return QString::fromUtf16(kCataloguePath) + language + QStringLiteral(".qm");
}

bool is_c_locale(const QByteArray& locale)
{
    return locale.isEmpty() || locale == "C" || locale == "POSIX" || locale.startsWith("C.");
}

// "cs_CZ.UTF-8@euro" -> "cs_CZ".
QString language_of(QByteArray entry)
{
    for (char end : {'.', '@'}) {
        const qsizetype at = entry.indexOf(end);
        if (at >= 0)
            entry.truncate(at);
    }
    return QString::fromLatin1(entry);
}

} // namespace

QStringList wanted_languages(const std::function<QByteArray(const char*)>& getenv)
{
    const auto env = [&](const char* name) { return getenv ? getenv(name) : qgetenv(name); };
    QByteArray locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = env(name);
        if (!locale.isEmpty())
            break;
    }
    if (is_c_locale(locale))
        return {};
    QStringList wanted;
    for (const QByteArray& entry : env("LANGUAGE").split(':'))
        if (!entry.isEmpty() && !is_c_locale(entry))
            wanted << language_of(entry);
    if (wanted.isEmpty())
        wanted << language_of(locale);
    wanted.removeAll(QString());
    return wanted;
}

QString catalogue_language(const QStringList& wanted)
{
    for (const QString& entry : wanted) {
        const QString language = entry.section(u'_', 0, 0);
        // English is the source: it stops the search.
        if (language == u"en")
            return {};
        for (const QString& name : {entry, language})
            if (QFile::exists(catalogue_file(name)))
                return name;
    }
    return {};
}

namespace {

// Words of Qt's file dialogs that Qt 6 asks for under a context its Czech
// catalogue does not have (it has them under QFileDialog, as Qt 5 asked):
// ours names them, so the type column says "Složka", not "Folder".
[[maybe_unused]] const char* const kFileDialogWords[][3] = {
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Folder", "All other platforms"),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Drive", ""),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Unknown", ""),
};

} // namespace

QString install_translations()
{
    auto* app = QCoreApplication::instance();
    const QString language = catalogue_language(wanted_languages());
    if (!app || language.isEmpty())
        return {};
    auto* own = new QTranslator(app);
    if (!own->load(catalogue_file(language))) {
        delete own;
        return {};
    }
    // Qt's catalogue is a separate Debian package: without it Qt's dialogs
    // stay English, the window is still translated.
    auto* qt = new QTranslator(app);
    if (qt->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // Ours last, so that it is asked first: it names a few keys that Qt's
    // leaves in English (see shortcuts.cpp); the rest of Qt's is Qt's.
    if (!QCoreApplication::installTranslator(own)) {
        delete own;
        return {};
    }
    return language;
}

} // namespace zelta
