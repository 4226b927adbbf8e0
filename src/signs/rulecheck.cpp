/*
 * Turns the rows of a rule's playlist that would not reach the sign as written into translated
 * warnings. The playlist is read anew on each call, and each row is first asked which letters the
 * line changes. The refusal is tested before the garbling and names those letters as well, so a
 * row yields one warning at most.
 */
#include "signs/rulecheck.h"

#include "files/playlistfile.h"
#include "link/check.h"
#include "model/errors.h"

#include <QCoreApplication>
#include <QFile>

namespace zelta {
namespace {

// The letters of the row that arrive as others, each once: "Š é ř".
QString letters(const TTextItem& item)
{
    QStringList shown;
    for (const SevenBitChange& c : seven_bit_changes(item))
        shown << marked_text(std::string(1, char(c.sent)));
    return shown.join(QLatin1Char(' '));
}

} // namespace

QStringList rule_warnings(const ScheduleRule& rule, int number)
{
    QStringList out;
    // Rows are judged as stored, which says nothing of texts that are fitted before sending.
    if (rule.fit)
        return out;
    Playlist p;
    try {
        if (!read_playlist_file(rule.playlist, p))
            return out;
    } catch (const Exception&) {
        return out;
    }
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
    const QString file = QFile::decodeName(rule.playlist.mid(rule.playlist.lastIndexOf('/') + 1));
    for (int i = 0; i < p.count(); ++i) {
        const TTextItem& item = p.entries()[size_t(i)];
        const QString seven = letters(item);
        if (rule_refuses(rule) && breaks_programme(item))
            out << QCoreApplication::translate("zelta::RuleCheck", "rule %1 (%2): row %3 would be refused: its text breaks the programme%4")
                       .arg(number)
                       .arg(file)
                       .arg(i + 1)
                       .arg(seven.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(seven));
        else if (!seven.isEmpty())
            out << QCoreApplication::translate("zelta::RuleCheck", "rule %1 (%2): row %3 would be garbled: %4 arrive as other letters (fit the rule's texts)")
                       .arg(number)
                       .arg(file)
                       .arg(i + 1)
                       .arg(seven);
    }
    return out;
}

} // namespace zelta
