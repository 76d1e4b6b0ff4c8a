// Catalog, the student's courses, course PDFs, call booking and public pictures.
#include "service.h"

#include "pdf_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

namespace lms::dev {

namespace {

// Points into the stored course (value() would hand back a temporary copy).
const Json* findPdf(const Json& course, qint64 pdfId) {
    // Looks the key up with find so that a course without a pdfs array gives null. The returned
    // pointer holds only while the course in the store is unchanged.
    const auto pdfs = course.find("pdfs");
    if (pdfs == course.end() || !pdfs->is_array())
        return nullptr;
    for (const Json& p : *pdfs)
        if (p.value("id", qint64(0)) == pdfId)
            return &p;
    return nullptr;
}

} // namespace

// The demo courses' documents: a short one, a few middling ones, a view-only
// summary and a handbook long enough to scroll through.
void Service::generatePdfs() {
    // The file values are keys of _generatedPdfs and have to equal the "file" value of a course's
    // PDF entry, since pdfBytes looks them up by that text.
    const struct {
        const char* file;
        const char* heading;
        int pages;
    } documents[] = {
        {"pdfs/notes-1.pdf", "Varnel course notes 1", 5},
        {"pdfs/notes-2.pdf", "Varnel course notes 2", 12},
        {"pdfs/notes-3.pdf", "Varnel course notes 3", 8},
        {"pdfs/summary.pdf", "Chapter summary (view only)", 6},
        {"pdfs/handbook.pdf", "Varnel course handbook", 80},
    };
    for (const auto& d : documents)
        _generatedPdfs.insert(QString::fromLatin1(d.file), writeDemoPdf(QString::fromLatin1(d.heading), d.pages));
}

// Generated documents win over a file on disk with the same relative path. A file that cannot be
// opened gives an empty array, which the stream and media routes turn into 404 and the PDF list
// shows as 0 bytes.
QByteArray Service::pdfBytes(const QString& relative) const {
    const auto generated = _generatedPdfs.constFind(relative);
    if (generated != _generatedPdfs.cend())
        return *generated;
    QFile file(mediaPath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Service::registerCatalog() {
    route("GET", "/api/catalog", Access::Session, [this](Call& c) {
        Json list = Json::array();
        // A course without the is_published flag counts as published, here and in the
        // single-course route.
        for (const Json& course : _store.data()["courses"])
            if (course.value("is_published", true))
                list.push_back(courseJson(course, c.userId, true));
        return data(list);
    });

    route("GET", "/api/catalog/{id}", Access::Session, [this](Call& c) {
        const Json* course = _store.course(c.argId(0));
        // An unpublished course gets the same 404 as an unknown id, so the reply does not tell the
        // two apart.
        if (!course || !course->value("is_published", true))
            return error(404, QStringLiteral("دوره پیدا نشد."));
        return data(courseJson(*course, c.userId, true));
    });

    route("GET", "/api/my-courses", Access::Session, [this](Call& c) {
        Json list = Json::array();
        // Only ownership counts here, not is_published, so a bought course stays in this list
        // after it leaves the catalog.
        for (const Json& course : _store.data()["courses"])
            if (ownsCourse(c.userId, course.value("id", qint64(0))))
                list.push_back(courseJson(course, c.userId, true));
        return data(list);
    });

    route("GET", "/api/courses/{id}/pdfs", Access::Session, [this](Call& c) {
        const Json* course = _store.course(c.argId(0));
        if (!course)
            return error(404, QStringLiteral("دوره پیدا نشد."));
        // Ownership is tested after existence: an unknown course answers 404, a known but unbought
        // one 403.
        if (!ownsCourse(c.userId, c.argId(0)))
            return error(
                403,
                QStringLiteral(
                    "برای دیدن فایل‌های این دوره باید آن را بخرید."));
        Json list = Json::array();
        // sort_order comes from the position in the stored array, starting at 1, so reordering
        // that array reorders what the client shows.
        qint64 order = 0;
        for (const Json& p : course->value("pdfs", Json::array())) {
            // The size is found by loading the whole document, so the cost of this list grows with
            // the files it names.
            const qint64 size = pdfBytes(QString::fromStdString(p.value("file", std::string()))).size();
            list.push_back(Json{{"id", p.value("id", qint64(0))},
                                {"course_id", c.argId(0)},
                                {"title", p.value("title", std::string("PDF"))},
                                {"is_protected", p.value("is_protected", false)},
                                {"sort_order", ++order},
                                {"bytes", size}});
        }
        return data(list);
    });

    route("POST", "/api/courses/{id}/pdfs/{id}/download-token", Access::Session, [this](Call& c) {
        const Json* course = _store.course(c.argId(0));
        // argId(1) is the second {id} of the path. An unknown course leaves pdf null as well, so
        // the one check below covers both cases.
        const Json* pdf = course ? findPdf(*course, c.argId(1)) : nullptr;
        if (!pdf)
            return error(404, QStringLiteral("فایل پیدا نشد."));
        if (!ownsCourse(c.userId, c.argId(0)))
            return error(403, QStringLiteral("برای دریافت این فایل باید دوره را بخرید."));
        // A protected document gets no download link, even for an owner. The stream route below
        // makes no such check and is the way to view it.
        if (pdf->value("is_protected", false))
            return error(403, QStringLiteral("این فایل فقط در برنامه قابل مشاهده است."));
        const qint64 now = nowSeconds();
        // Expired entries are dropped whenever a new link is made, which keeps old tokens from
        // piling up. The test is "less than now", as in the media route, so an entry still counts
        // in its last second.
        _pdfDownloads.removeIf([now](const auto& e) { return e.value().value("expires", qint64(0)) < now; });
        const QByteArray token = randomHex(16);
        // The entry carries the file path, so the media route needs neither the user nor the
        // course to serve it.
        _pdfDownloads.insert(
            token, Json{{"file", pdf->value("file", std::string())}, {"expires", nowSeconds() + 300}});
        return data(Json{{"url", "/media/pdf/" + token.toStdString()},
                         {"token", token.toStdString()},
                         {"expires_in", 300}});
    });

    route("GET", "/api/courses/{id}/pdfs/{id}/stream", Access::Session, [this](Call& c) {
        const Json* course = _store.course(c.argId(0));
        const Json* pdf = course ? findPdf(*course, c.argId(1)) : nullptr;
        if (!pdf)
            return error(404, QStringLiteral("فایل پیدا نشد."));
        if (!ownsCourse(c.userId, c.argId(0)))
            return error(403, QStringLiteral("برای دیدن این فایل باید دوره را بخرید."));
        const QByteArray bytes = pdfBytes(QString::fromStdString(pdf->value("file", std::string())));
        // Empty bytes mean that the document is neither generated nor readable on disk.
        if (bytes.isEmpty())
            return error(404, QStringLiteral("فایل پیدا نشد."));
        return serveBytes(c.request, bytes, "application/pdf");
    });

    // Download links handed out above: no session headers, a short-lived token instead.
    route("GET", "/media/pdf/{token}", Access::Public, [this](Call& c) {
        const QByteArray token = c.args.value(0).toUtf8();
        const Json entry = _pdfDownloads.value(token);
        // An unknown token yields a null value, and calling value() on null would throw, so
        // is_null() must be tested first. The entry is not removed on use, so a link made at
        // second 1000 can be fetched repeatedly up to second 1300.
        if (entry.is_null() || entry.value("expires", qint64(0)) < nowSeconds())
            return error(404, QStringLiteral("لینک دانلود منقضی شده است."));
        const QByteArray bytes = pdfBytes(QString::fromStdString(entry.value("file", std::string())));
        if (bytes.isEmpty())
            return error(404, QStringLiteral("فایل پیدا نشد."));
        return serveBytes(c.request, bytes, "application/pdf");
    });

    // Covers and avatars are public pictures, fetched by a plain client.
    route("GET", "/media/covers/{file}", Access::Public, [this](Call& c) {
        return serveFile(c.request, mediaPath(QStringLiteral("covers/") + c.args.value(0)), "image/jpeg");
    });
    route("GET", "/media/avatars/{file}", Access::Public, [this](Call& c) {
        // This is the folder the avatar upload writes to; a change of path has to be made in both
        // places.
        return serveFile(c.request,
                         QDir(_config.dataDir).filePath(QStringLiteral("uploads/avatars/") + c.args.value(0)),
                         "image/jpeg");
    });

    route("GET", "/api/courses/{id}/call-slots", Access::Session, [this](Call& c) {
        if (!_store.course(c.argId(0)))
            return error(404, QStringLiteral("دوره پیدا نشد."));
        // Three days of 15-minute slots, 10:00-12:00 Tehran time, skipping booked ones.
        const QTimeZone tehran("Asia/Tehran");
        // Bookings of all courses and users are collected, so a time taken for one course
        // disappears from the others too. Bookings with another status free their slot.
        QStringList taken;
        for (const Json& b : _store.data()["call_bookings"])
            if (b.value("status", std::string()) == "scheduled")
                taken.append(QString::fromStdString(b.value("starts_at", std::string())));
        Json slotList = Json::array();
        // The day is taken in Tehran time because the dates can differ: at 21:00 UTC it is already
        // past midnight there.
        const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(tehran).date();
        // Starts with tomorrow. Eight starts a day, 10:00 to 11:45, over three days give at most
        // 24 slots.
        for (int day = 1; day <= 3; ++day)
            for (int minute = 0; minute < 120; minute += 15) {
                const QDateTime start(today.addDays(day), QTime(10, 0).addSecs(minute * 60), tehran);
                // Booked slots are matched as text, including the offset, as in T10:15:00+03:30.
                // The booking route stores the client's text unchanged, so a client should send
                // back exactly the string it got here.
                const QString iso = start.toString(Qt::ISODate);
                if (!taken.contains(iso))
                    slotList.push_back(iso.toStdString());
            }
        return data(Json{{"slots", slotList}, {"slot_minutes", 15}});
    });

    route("GET", "/api/courses/{id}/call-bookings", Access::Session, [this](Call& c) {
        Json list = Json::array();
        for (const Json& b : _store.data()["call_bookings"])
            if (b.value("user_id", qint64(0)) == c.userId && b.value("course_id", qint64(0)) == c.argId(0))
                list.push_back(b);
        return data(list);
    });

    route("POST", "/api/courses/{id}/call-bookings", Access::Session, [this](Call& c) {
        const Json* course = _store.course(c.argId(0));
        if (!course)
            return error(404, QStringLiteral("دوره پیدا نشد."));
        if (!ownsCourse(c.userId, c.argId(0)))
            return error(403, QStringLiteral("رزرو تماس فقط برای خریداران دوره است."));
        const QString startsAt = text(c.body, "starts_at");
        if (startsAt.isEmpty())
            return validation("starts_at", "validation.required");
        const QDateTime start = QDateTime::fromString(startsAt, Qt::ISODate);
        if (!start.isValid())
            return validation("starts_at", "validation.date");
        // One pass looks for both conflicts: the same start time in any course, and another
        // scheduled call of this user for this course. Bookings with a different status block
        // neither.
        for (const Json& b : _store.data()["call_bookings"]) {
            if (b.value("status", std::string()) != "scheduled")
                continue;
            if (b.value("starts_at", std::string()) == startsAt.toStdString())
                return error(409, QStringLiteral("این زمان قبلاً رزرو شده است."));
            if (b.value("user_id", qint64(0)) == c.userId && b.value("course_id", qint64(0)) == c.argId(0))
                return error(409, QStringLiteral("برای این دوره یک تماس رزروشده دارید."));
        }
        // activePurchase may return null even though ownership was confirmed above; the booking
        // then carries purchase_id 0.
        const Json* purchase = activePurchase(c.userId, c.argId(0));
        Json b;
        b["id"] = _store.nextId("call_booking");
        b["course_id"] = c.argId(0);
        b["user_id"] = c.userId;
        b["purchase_id"] = purchase ? purchase->value("id", qint64(0)) : 0;
        b["starts_at"] = startsAt.toStdString();
        // The 15 minutes match slot_minutes in the slot list: a call at 10:15 ends at 10:30,
        // written with the same offset as the start.
        b["ends_at"] = start.addSecs(15 * 60).toString(Qt::ISODate).toStdString();
        b["status"] = "scheduled";
        b["dismissed_at"] = nullptr;
        b["created_at"] = isoNow().toStdString();
        b["student_note"] = "";
        // The title is copied into the booking, so a later change to the course title does not
        // alter it.
        b["course_title"] = course->value("title", std::string());
        _store.data()["call_bookings"].push_back(b);
        _store.save();
        return data(b);
    });
}

} // namespace lms::dev
