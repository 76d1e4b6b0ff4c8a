/*
 * Cleans text by running a fixed sequence of patterns over it, then trims it and cuts it to
 * length. Tags go before code tokens, because the latter also remove single angle brackets and
 * would leave no pair to match. Blank runs are collapsed after these steps, since each replacement
 * leaves a space behind. The patterns are built on first use and shared by later calls.
 */
#include "text/plain_text_guard.h"

#include <QRegularExpression>

namespace lms {

namespace {

// ASCII-only case folding spelled out as classes: the engine's caseless mode would also fold
// non-ASCII letters (long s, Kelvin sign) onto ASCII ones.
QString anyCase(QLatin1StringView word) {
    // "ir" becomes "[iI][rR]". Other characters are copied unescaped, so the words must not
    // contain pattern metacharacters.
    QString out;
    for (const char c : word) {
        const QChar ch = QLatin1Char(c);
        if (ch.isLetter())
            out += u'[' + ch.toLower() + ch.toUpper() + u']';
        else
            out += ch;
    }
    return out;
}

QString alternatives(std::initializer_list<const char*> words) {
    QStringList parts;
    for (const char* w : words)
        parts << anyCase(QLatin1StringView(w));
    return parts.join(u'|');
}

// \S with Unicode white space: without Unicode properties the engine's \s is ASCII only.
const QString notSpace = QStringLiteral(
    R"([^\x{09}-\x{0D}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}])");

// The match may span line breaks. A "<" with no ">" after it is left for codePattern().
const QRegularExpression& tagPattern() {
    static const QRegularExpression re(QStringLiteral("<[^>]*>"));
    return re;
}

const QRegularExpression& linkPattern() {
    static const QRegularExpression re(
        u'(' + anyCase(QLatin1StringView("http")) + QStringLiteral("[sS]?://|") +
        anyCase(QLatin1StringView("www")) + QStringLiteral("\\.)") + notSpace +
        QStringLiteral("+|\\b[\\w.-]+\\.(") +
        alternatives({"com", "ir", "org", "net", "io", "info", "me", "co", "app"}) + QStringLiteral(")\\b") +
        notSpace + u'*');
    return re;
}

// Keywords count only as whole words, so "select" goes and "selection" stays. The punctuation goes
// wherever it stands.
const QRegularExpression& codePattern() {
    static const QRegularExpression re(
        QStringLiteral("(\\b(") +
        alternatives({"select", "insert", "update", "delete", "drop", "union", "exec", "script"}) +
        QStringLiteral(")\\b|--|/\\*|\\*/|[;{}<>`$\\\\])"));
    return re;
}

// Tab, line feed and carriage return are spared. sanitize() removes the others without a space, so
// a word split by one is joined again.
const QRegularExpression& controlPattern() {
    static const QRegularExpression re(QStringLiteral(R"([\x{00}-\x{08}\x{0B}\x{0C}\x{0E}-\x{1F}])"));
    return re;
}

const QRegularExpression& blankRunPattern() {
    static const QRegularExpression re(QStringLiteral("[ \\t]+"));
    return re;
}

const QRegularExpression& lineFeedRunPattern() {
    static const QRegularExpression re(QStringLiteral("\\n{3,}"));
    return re;
}

// The pattern engine refuses malformed UTF-16 outright, which would let everything through.
QString withoutLoneSurrogates(QStringView text) {
    QString s = text.toString();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A proper pair is stepped over whole. A lone half is replaced by one unit, so the length
        // and the later indexes hold.
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            s[i] = QChar::ReplacementCharacter;
    }
    return s;
}

} // namespace

QString PlainTextGuard::sanitize(QStringView text, int maxLength) {
    const QString space(u' ');
    QString s = withoutLoneSurrogates(text);
    s.replace(tagPattern(), space);
    s.replace(linkPattern(), space);
    s.replace(codePattern(), space);
    s.remove(controlPattern());
    s.replace(blankRunPattern(), space);
    s.replace(lineFeedRunPattern(), QStringLiteral("\n\n"));
    s = s.trimmed();
    // A negative maxLength means no limit. Cutting comes after trimming, so outer white space does
    // not use up the allowance.
    if (maxLength >= 0 && s.size() > maxLength)
        s.truncate(maxLength);
    return s;
}

} // namespace lms
