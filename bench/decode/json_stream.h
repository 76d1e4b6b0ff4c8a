#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <functional>
#include <string>

#include "models/json_readers.h"
#include "json_writer.h"

namespace lms::json {

// A whole document, built faster than Json::parse (same result). Throws DecodeError
// for malformed JSON.
Json parseBytes(QByteArrayView bytes);

// Parses a JSON array element by element: each element is built, handed over and dropped
// before the next one is read, so a large list never exists twice as a document.
// Throws DecodeError for malformed JSON or a top level that is not an array.
void forEachArrayElement(QByteArrayView bytes, const std::function<void(Json&&)>& visit);

template <typename T> QList<T> decodeArrayBytes(QByteArrayView bytes) {
    QList<T> out;
    forEachArrayElement(bytes, [&out](Json&& element) { out.append(T::decode(element)); });
    return out;
}

template <typename T> std::optional<QList<T>> listFromBytes(QByteArrayView bytes, QString* error = nullptr) {
    return decodeOrNothing([&] { return decodeArrayBytes<T>(bytes); }, error);
}

// Writes compact JSON to a device through a buffer; the text is the same as dumpCompact's.
class CompactWriter {
public:
    explicit CompactWriter(QIODevice& device) : _device(device) { _buffer.reserve(bufferSize + 4096); }
    ~CompactWriter() { flush(); }
    CompactWriter(const CompactWriter&) = delete;
    CompactWriter& operator=(const CompactWriter&) = delete;

    void write(const Json& value);
    void writeRaw(char c);
    // False once any write to the device failed.
    bool flush();

private:
    void flushIfFull();
    static constexpr std::size_t bufferSize = 1 << 18;
    QIODevice& _device;
    std::string _buffer;
    bool _ok = true;
};

// A list of records written as a JSON array, one toJson() at a time.
template <typename T> bool writeList(QIODevice& device, const QList<T>& records) {
    CompactWriter writer(device);
    writer.writeRaw('[');
    bool first = true;
    for (const T& record : records) {
        if (!first)
            writer.writeRaw(',');
        first = false;
        writer.write(record.toJson());
    }
    writer.writeRaw(']');
    return writer.flush();
}

} // namespace lms::json
