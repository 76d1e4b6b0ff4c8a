#include "entry_page_model.h"

#include "providers.h"

namespace lms {

EntryPageModel::~EntryPageModel() {
    // An entry the page owned is already gone; a container's one stays.
    if (_entry)
        _entry->unwatch();
}

void EntryPageModel::classBegin() {
    if (Providers* providers = Providers::of(this))
        bind(*providers);
}

void EntryPageModel::bind(Providers& providers) {
    if (_entry)
        return;
    _entry = entryFor(providers);
    connect(_entry, &AsyncEntryBase::valueChanged, this, &EntryPageModel::dataChanged);
    _entry->watch();
}

} // namespace lms
