/*
 * Keeps the list of recently used playlists in a QSettings array and shows it as a submenu.
 * paths() and store() read and write that array, and the class holds no copy of the list: add()
 * and clear() store a new one and call rebuild(), which reads it back and makes the menu's entries
 * anew. The same rebuild runs when the menu is about to show. add() then passes the path to
 * add_to_desktop_recent(), whose returned error text it drops.
 */
#include "app/recentfiles.h"

#include "view/plaintext.h"

#include <glib.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include <memory>

namespace zelta {
namespace {

constexpr char kGroup[] = "recent";
constexpr char kKey[] = "path";

std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(QStringLiteral("zelta-control"), QStringLiteral("zelta-control"));
}

// Makes a C free function a unique_ptr deleter. g_free takes void*, so T is void there while the
// pointer held is char*, which converts on the call.
template <class T, void (*Free)(T*)>
struct GFree {
    void operator()(T* p) const { Free(p); }
};
using GString = std::unique_ptr<char, GFree<void, g_free>>;
using GBookmarks = std::unique_ptr<GBookmarkFile, GFree<GBookmarkFile, g_bookmark_file_free>>;

QString take_error(GError* error)
{
    // The message belongs to the error, so it is copied before the error is freed; error must not
    // be null.
    const QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

} // namespace

RecentFiles::RecentFiles(QMenu* file_menu, QAction* before, std::function<void(const QByteArray&)> open)
    : QObject(file_menu), open_(std::move(open))
{
    menu = new QMenu(tr("Open &Recent"), file_menu);
    menu->setObjectName(QStringLiteral("OpenRecent1"));
    menu->menuAction()->setObjectName(QStringLiteral("OpenRecent1"));
    menu->setToolTipsVisible(true);
    file_menu->insertMenu(before, menu);
    // A file may come or go while the window runs: looked at on each
    // opening, and only then (the start does not wait for the settings).
    connect(menu, &QMenu::aboutToShow, this, [this] { rebuild(); });
    // The first rebuild() deletes this entry and makes another, so it gets no handler; until then
    // it keeps clear_action valid.
    clear_action = menu->addAction(tr("&Clear List"));
    clear_action->setObjectName(QStringLiteral("ClearRecent1"));
    clear_action->setEnabled(false);
}

QList<QByteArray> RecentFiles::paths() const
{
    auto s = settings();
    QList<QByteArray> out;
    const int n = s->beginReadArray(QLatin1String(kGroup));
    for (int i = 0; i < n && out.size() < kMaxFiles; ++i) {
        s->setArrayIndex(i);
        const QByteArray path = s->value(QLatin1String(kKey)).toByteArray();
        if (!path.isEmpty() && !out.contains(path))
            out << path;
    }
    s->endArray();
    return out;
}

void RecentFiles::store(const QList<QByteArray>& paths)
{
    auto s = settings();
    // Without the removal a shorter list would leave old entries behind: going from five paths to
    // three would keep the keys of the fourth and fifth.
    s->remove(QLatin1String(kGroup));
    s->beginWriteArray(QLatin1String(kGroup), int(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        s->setArrayIndex(i);
        s->setValue(QLatin1String(kKey), paths[i]);
    }
    s->endArray();
    s->sync();
}

void RecentFiles::add(const QByteArray& path)
{
    QList<QByteArray> list = paths();
    // Taking the path out first moves a known one to the front instead of doubling it: A, B, C
    // with C added becomes C, A, B.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kMaxFiles)
        list.removeLast();
    store(list);
    rebuild();
    // The desktop's list is a courtesy: a failure there changes nothing here.
    add_to_desktop_recent(path);
}

void RecentFiles::clear()
{
    store({});
    rebuild();
}

void RecentFiles::rebuild()
{
    menu->clear();
    const QList<QByteArray> list = paths();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QByteArray& path = list[i];
        const QFileInfo info(QFile::decodeName(path));
        // "&" in a name is a letter, not a mnemonic; each file has a
        // number of its own as its letter, 1 to 9 and then 0.
        QString caption = info.fileName();
        caption.replace(u'&', QStringLiteral("&&"));
        // Added after the escaping, so that this "&" still marks the letter: i = 0 gives "&1 ", i
        // = 9 gives "1&0 ", shown as 10.
        caption.prepend(i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("%1&%2 ").arg((i + 1) / 10).arg((i + 1) % 10));
        QAction* a = menu->addAction(caption);
        a->setToolTip(plain_tooltip(info.absolutePath()));
        a->setEnabled(info.isFile());
        // The lambda holds its own copy of the bytes, since path refers into a list that ends with
        // this method.
        connect(a, &QAction::triggered, this, [this, path] { open_(path); });
    }
    if (!list.isEmpty())
        menu->addSeparator();
    clear_action = menu->addAction(tr("&Clear List"));
    clear_action->setObjectName(QStringLiteral("ClearRecent1"));
    clear_action->setEnabled(!list.isEmpty());
    connect(clear_action, &QAction::triggered, this, [this] { clear(); });
}

QString add_to_desktop_recent(const QByteArray& path)
{
    GError* error = nullptr;
    const GString uri(g_filename_to_uri(path.constData(), nullptr, &error));
    if (!uri)
        return take_error(error);
    const GString file(g_build_filename(g_get_user_data_dir(), "recently-used.xbel", nullptr));
    GBookmarks bookmarks(g_bookmark_file_new());
    // A missing list starts afresh; one that cannot be read is left as it
    // is rather than replaced by ours alone.
    if (!g_bookmark_file_load_from_file(bookmarks.get(), static_cast<const char*>(file.get()), &error)) {
        if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
            return take_error(error);
        // GLib wants a null error going into the next call that may set it.
        g_clear_error(&error);
    }
    const char* u = static_cast<const char*>(uri.get());
    g_bookmark_file_set_mime_type(bookmarks.get(), u, "application/x-zelta-playlist");
    g_bookmark_file_add_application(bookmarks.get(), u, "zelta-control", "zelta-control %u");
    const GString folder(g_path_get_dirname(static_cast<const char*>(file.get())));
    // Writing the file does not make its folder; if this fails, the write below reports it.
    g_mkdir_with_parents(static_cast<const char*>(folder.get()), 0700);
    if (!g_bookmark_file_to_file(bookmarks.get(), static_cast<const char*>(file.get()), &error))
        return take_error(error);
    return {};
}

} // namespace zelta
