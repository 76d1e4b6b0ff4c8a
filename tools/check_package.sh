#!/usr/bin/env bash
# Checks a built .deb: lintian (no errors), the desktop entry, the AppStream
# metainfo, the files it must hold, and that no secret travels as a file.
set -uo pipefail

deb="${1:?usage: tools/check_package.sh PACKAGE.deb}"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root" || exit 1
status=0
fail() { printf 'check_package: %s\n' "$*" >&2; status=1; }

echo "== lintian"
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" || fail "lintian reports errors"

echo "== desktop-file-validate"
for f in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$f" && echo "$(basename "$f"): ok" || fail "$(basename "$f") is not a valid desktop entry"
done

echo "== appstreamcli validate"
for f in "$root"/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$f" || fail "$(basename "$f") does not validate"
done

echo "== contents"
id="ir.varnel.lms"
for f in usr/bin/varnel-lms usr/lib/varnel-lms/plugins/lms_pdf_engine.so usr/lib/varnel-lms/plugins/lms_voice_engine.so \
    "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" usr/share/doc/varnel-lms/copyright; do
    [ -e "$root/$f" ] || fail "missing /$f"
done
for size in 16 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$png" ] || { fail "missing the ${size}px icon"; continue; }
    [ "$(file -b "$png" | grep -o "$size x $size")" = "$size x $size" ] || fail "the ${size}px icon has another size"
done
grep -q 'SIL Open Font License' "$root/usr/share/doc/varnel-lms/copyright" || fail "the copyright file lacks the Vazirmatn licence"
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libmpv2 qml6-module-qtquick-controls libqt6core6; do
    grep -q "\b$p\b" <<<"$depends" || fail "Depends lacks $p"
done
# The install secret (LMS_CHECK_SECRET) is compiled into the program, never a file of its own.
if [ -n "${LMS_CHECK_SECRET:-}" ]; then
    if grep -rlF --exclude=varnel-lms "$LMS_CHECK_SECRET" "$root" >/dev/null; then
        fail "a file other than the program holds the install secret"
    fi
fi
[ $status -eq 0 ] && echo "package checks passed: $(basename "$deb")"
exit $status
