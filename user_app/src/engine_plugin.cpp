/*
 * Finds a plugin library by name, checks its version and hands out its table. enginePluginEntry
 * answers from a cache and calls open only for a name it does not hold; open tries the folders in
 * order and takes the first match. The cache and the test folders are plain statics without a
 * lock.
 */
#include "engine_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLibrary>
#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(lcEnginePlugin, "lms.engines")

namespace lms {

namespace {

using EntryFunction = const EnginePluginEntry* (*)();

// No value means the normal folders; an empty list is a value and leaves nowhere to look.
std::optional<QStringList>& testFolders() {
    static std::optional<QStringList> folders;
    return folders;
}

QHash<QByteArray, const void*>& opened() {
    static QHash<QByteArray, const void*> tables;
    return tables;
}

// The build's plugin folder (the install path in a package), then beside the
// program and in the private folder next to its own (a package unpacked elsewhere).
QStringList pluginFolders() {
    if (testFolders())
        return *testFolders();
    QStringList folders;
#ifdef LMS_ENGINE_DIR
    folders << QStringLiteral(LMS_ENGINE_DIR);
#endif
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        folders << dir << QDir(dir).filePath(QStringLiteral("../lib/varnel-lms/plugins"));
    }
    return folders;
}

const void* open(const char* name, int version) {
    QElapsedTimer clock;
    clock.start();
    const QString base = QString::fromLatin1(name);
    for (const QString& folder : pluginFolders()) {
        // A QLibrary that goes out of scope does not unload its file, so the table stays valid
        // after the return.
        QLibrary library(QDir(folder).filePath(base));
        if (!library.load())
            continue;
        const auto entry = reinterpret_cast<EntryFunction>(library.resolve((base + QStringLiteral("_entry")).toLatin1()));
        const EnginePluginEntry* found = entry ? entry() : nullptr;
        // A missing entry or another version moves on to the next folder, so a stale file does not
        // hide a good one.
        if (!found || found->version != version || !found->table) {
            qCWarning(lcEnginePlugin) << base << "in" << folder << "is not of this build";
            continue;
        }
        qCInfo(lcEnginePlugin) << base << "ready ms=" << clock.elapsed();
        return found->table;
    }
    qCWarning(lcEnginePlugin) << base << "missing";
    return nullptr;
}

} // namespace

const void* enginePluginEntry(const char* library, int version) {
    const QByteArray key(library);
    const auto it = opened().constFind(key);
    if (it != opened().constEnd())
        return it.value();
    const void* table = open(library, version);
    // A null result is stored too, so a missing plugin is not searched for again.
    opened().insert(key, table);
    return table;
}

void setEnginePluginFoldersForTest(const QStringList& folders) {
    testFolders() = folders;
    opened().clear();
}

} // namespace lms
