#pragma once

#include "catalog/browse_page_model.h"

namespace lms {

// The library page: the student's courses with progress, three filter chips,
// and a refresh that shows loading in place of the list.
class MyCoursesPageModel : public BrowsePageModel {
    Q_OBJECT
    QML_ELEMENT
    // Data that came from the service and holds no course: nothing owned yet.
    Q_PROPERTY(bool ownsNothing READ ownsNothing NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
public:
    explicit MyCoursesPageModel(QObject* parent = nullptr);
    explicit MyCoursesPageModel(Providers& providers, QObject* parent = nullptr);
    QString errorText() const override;
    bool ownsNothing() const;
    bool refreshing() const;

    Q_INVOKABLE void refresh();

protected:
    int storedFilter() const override;
    void storeFilter(int filter) override;
    CourseListEntry* entryOf(Providers& providers) const override { return providers.myCoursesProvider(); }

private:
    bool _refreshing = false;
};

} // namespace lms
