#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace lms {

// Bounds the document a service answer may build, while its bytes arrive and
// before any of it is parsed. The answer cap bounds bytes, not the document:
// 60 MB of "{}," is 20 million objects, over 2 GB once built. Values are
// counted from the text's structure, an upper bound of what the parser makes:
// every "[", "{" and "," outside strings counts one, plus the root.
class JsonShapeGuard {
public:
    static constexpr qint64 kMostValues = 1000000;
    static constexpr int kDeepest = 64;

    // False once the text has gone past a limit, and from then on.
    bool feed(const char* data, qsizetype size);
    bool exceeded() const { return _exceeded; }
    // Why the text was refused, for the log ("" while it fits).
    QString reason() const;

    // The whole text at once.
    static bool fits(const QByteArray& text);

private:
    qint64 _values = 1;
    int _depth = 0;
    bool _inString = false;
    bool _escaped = false;
    bool _exceeded = false;
    bool _tooDeep = false;
};

} // namespace lms
