/*
 * Keeps the player's keys in one static table and answers two questions from it: which action a
 * key press means, and which rows a help list shows. A press is matched by its Qt key code first
 * and by the typed text second, so a letter still works on a layout that reports another code. The
 * table only names actions; running them is up to the caller.
 */
#include "player_shortcuts.h"

#include <QVariantMap>

namespace lms {

namespace {

QString t(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid. Row
// order is both the listing order and the match order, and several keys may share one action, as
// Esc and Back do.
const QList<PlayerShortcut>& PlayerShortcuts::table() {
    // Letters also answer to the key in the same place on the Persian layout
    // (J is ت, I is ه, F is ب); "?" is Shift+/ and "؟" there.
    static const QList<PlayerShortcut> rows = {
        {Qt::Key_Space, {}, t("فاصله"), t("پخش یا توقف"), QStringLiteral("togglePlay")},
        {Qt::Key_MediaTogglePlayPause, {}, t("کلید پخش/توقف رسانه"), t("پخش یا توقف"), QStringLiteral("togglePlay")},
        {Qt::Key_MediaPlay, {}, t("کلید پخش رسانه"), t("پخش"), QStringLiteral("play")},
        {Qt::Key_MediaPause, {}, t("کلید توقف رسانه"), t("توقف"), QStringLiteral("pause")},
        {Qt::Key_J, {t("ت")}, QStringLiteral("J"), t("۱۰ ثانیه به عقب می‌رود"), QStringLiteral("back10")},
        {Qt::Key_I, {t("ه")}, QStringLiteral("I"), t("۱۰ ثانیه به جلو می‌رود"), QStringLiteral("forward10")},
        {Qt::Key_Left, {}, t("←"), t("۲ ثانیه به عقب می‌رود"), QStringLiteral("back2")},
        {Qt::Key_Right, {}, t("→"), t("۲ ثانیه به جلو می‌رود"), QStringLiteral("forward2")},
        {Qt::Key_Up, {}, t("↑"), t("صدا را بلندتر می‌کند"), QStringLiteral("volumeUp")},
        {Qt::Key_Down, {}, t("↓"), t("صدا را آهسته‌تر می‌کند"), QStringLiteral("volumeDown")},
        {Qt::Key_F, {t("ب")}, QStringLiteral("F"), t("تمام‌صفحه را باز یا بسته می‌کند"), QStringLiteral("fullScreen")},
        {Qt::Key_Escape, {}, QStringLiteral("Esc"), t("از تمام‌صفحه بیرون می‌آید، وگرنه از پخش‌کننده برمی‌گردد"),
         QStringLiteral("escape")},
        {Qt::Key_Back, {}, t("کلید بازگشت"), t("مانند Esc"), QStringLiteral("escape")},
        {Qt::Key_Question, {QStringLiteral("?"), t("؟")}, QStringLiteral("?"), t("همین راهنما را باز یا بسته می‌کند"),
         QStringLiteral("shortcutSheet")},
    };
    return rows;
}

QString PlayerShortcuts::lookup(int key, const QString& text, int modifiers) {
    // Shift is let through because "?" needs it on many layouts.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    // All codes are tried before any text, so a code match in a late row wins over a text match in
    // an earlier one.
    for (const PlayerShortcut& row : table())
        if (row.key == key)
            return row.action;
    if (text.isEmpty())
        return {};
    // The text must equal an entry exactly. A press that types "ت" with a code outside the table
    // ends here and gives "back10".
    for (const PlayerShortcut& row : table())
        if (row.texts.contains(text))
            return row.action;
    return {};
}

// Leaves out the key code and the alternative characters, which only lookup() needs.
QVariantList PlayerShortcuts::rows() const {
    QVariantList out;
    for (const PlayerShortcut& row : table())
        out.append(QVariantMap{{QStringLiteral("label"), row.label},
                               {QStringLiteral("description"), row.description},
                               {QStringLiteral("action"), row.action}});
    return out;
}

} // namespace lms
