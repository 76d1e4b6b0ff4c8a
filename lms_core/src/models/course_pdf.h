#pragma once

#include <QString>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// A PDF file attached to a course.
struct CoursePdfDoc {
    qint64 id = 0;
    QString title;
    bool isProtected = false; // view only, no download

    // The title made safe as a file name (letters, digits, "_", "-" and Arabic-block
    // characters kept, every other run one "_"), followed by ".pdf"; "PDF.pdf" for
    // an empty title, and a Windows device name gets a leading "_".
    QString downloadFileName() const;

    static std::optional<CoursePdfDoc> fromJson(const Json& json, QString* error = nullptr);
    static CoursePdfDoc decode(const Json& json); // throws DecodeError
    friend bool operator==(const CoursePdfDoc&, const CoursePdfDoc&) = default;
};

// Where a downloadable PDF is fetched from.
struct PdfDownloadLink {
    QString url;

    static std::optional<PdfDownloadLink> fromJson(const Json& json, QString* error = nullptr);
    static PdfDownloadLink decode(const Json& json); // throws DecodeError
    friend bool operator==(const PdfDownloadLink&, const PdfDownloadLink&) = default;
};

} // namespace lms
