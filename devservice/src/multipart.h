#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace lms::dev {

struct FormPart {
    QString name;
    QString fileName; // empty for a plain field
    QByteArray contentType;
    QByteArray data;
    bool isFile() const { return !fileName.isNull(); }
};

struct MultipartForm {
    bool valid = false;
    QList<FormPart> parts;
    const FormPart* part(const QString& name) const;
    QString field(const QString& name) const;
    // The text whose hash is signed: "name=value" and "file:name:length" items, sorted, joined by "&".
    QByteArray signingText() const;
};

bool isMultipart(const QByteArray& contentType);
MultipartForm parseMultipart(const QByteArray& contentType, const QByteArray& body);

} // namespace lms::dev
