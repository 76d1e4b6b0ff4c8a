#pragma once

// Parts of the app that need a large library (the PDF renderer, the audio
// recorder and player) live in plugins of our own, opened the first time a
// page needs them: linked into the program, their libraries would be mapped
// and relocated before its first frame on every start.
//
// A plugin exports one C function, `<name>_entry`, that gives a table of
// factory functions; both sides are built from the same headers in the same
// build, and the table's version guards against a stale file.

#include <QStringList>
#include <QtGlobal>

namespace lms {

struct EnginePluginEntry {
    int version;
    const void* table;
};

// The table of `library` (a file name without prefix or suffix, e.g.
// "lms_pdf_engine"), or null when the plugin is missing or of another
// version. Opened once and never unloaded; GUI thread only.
const void* enginePluginEntry(const char* library, int version);

// Tests: look only in these folders from now on, forgetting what was opened
// (an empty list: every plugin is missing). Never used by the app.
void setEnginePluginFoldersForTest(const QStringList& folders);

template <typename Api> const Api* enginePlugin() {
    return static_cast<const Api*>(enginePluginEntry(Api::kLibrary, Api::kVersion));
}

} // namespace lms

// In a plugin: exports `TABLE` (of type `API`) under the library's entry name.
#define LMS_ENGINE_PLUGIN_ENTRY(NAME, API, TABLE)                                      \
    extern "C" Q_DECL_EXPORT const lms::EnginePluginEntry* NAME##_entry() {          \
        static const lms::EnginePluginEntry entry{API::kVersion, &(TABLE)};          \
        return &entry;                                                               \
    }
