/*
 * Holds HTTP headers as a small ordered list, read through value() and changed through set(),
 * merge() and remove().
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace lms {

// Header list with case-insensitive names; keeps the order of first insertion
// and the spelling of the last set.
class HttpHeaders {
public:
    using Entry = QPair<QByteArray, QByteArray>;

    void set(const QByteArray& name, const QByteArray& value);
    void set(const QString& name, const QString& value) { set(name.toUtf8(), value.toUtf8()); }
    std::optional<QByteArray> value(const QByteArray& name) const;
    // An absent name and an empty value both read as an empty string; contains() tells them apart.
    QString text(const QByteArray& name) const {
        return QString::fromUtf8(value(name).value_or(QByteArray()));
    }
    bool contains(const QByteArray& name) const { return value(name).has_value(); }
    void remove(const QByteArray& name);
    void merge(const HttpHeaders& other);

    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    // This is a view of the live list, so do not call set() or remove() on the same object while
    // iterating over it.
    const QList<Entry>& entries() const { return _entries; }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

private:
    QList<Entry> _entries;
};

} // namespace lms
