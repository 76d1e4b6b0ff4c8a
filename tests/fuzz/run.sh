#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14) and runs each for 60 seconds.
# Needs the Debian packages clang and libclang-rt-14-dev. Not part of ./dev test.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="${LMS_FUZZ_DIR:-$ROOT/build-fuzz}"
SECONDS_PER_TARGET="${LMS_FUZZ_SECONDS:-60}"
CXX="${CXX:-clang++-14}"
command -v "$CXX" >/dev/null || { echo "fuzz: $CXX not found (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }

mkdir -p "$OUT"
CFLAGS=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
        -I"$ROOT/lms_core/src" -I/usr/include/qcoro6 -I/usr/include/qcoro6/QCoro -I/usr/include/qcoro6/qcoro
        $(pkg-config --cflags Qt6Core Qt6Network))
LIBS=($(pkg-config --libs Qt6Core Qt6Network))
SRC="$ROOT/lms_core/src/api"

build() {
    local name="$1"; shift
    echo "==> building $name" >&2
    "$CXX" "${CFLAGS[@]}" "$ROOT/tests/fuzz/$name.cpp" "$@" "${LIBS[@]}" -o "$OUT/$name"
}

build fuzz_cert_spki "$SRC/api_pins.cpp"
build fuzz_message_from "$SRC/error_messages.cpp" "$SRC/api_error.cpp" "$SRC/api_request.cpp" "$SRC/http_headers.cpp"

# Seeds: real certificates and a few error bodies.
mkdir -p "$OUT/corpus/cert_spki" "$OUT/corpus/message_from"
for pem in "$ROOT"/.dev/secrets/*.pem; do
    [ -f "$pem" ] && openssl x509 -in "$pem" -outform DER -out "$OUT/corpus/cert_spki/$(basename "$pem" .pem).der" 2>/dev/null || true
done
i=0
for body in '{"message":"validation.required"}' '{"errors":{"body":["validation.min.string"]},"message":"x"}' \
            '{"errors":{}}' '{"message":"Server Error"}' '[1,2]' '"text"' ''; do
    printf '\x08\x04%s' "$body" > "$OUT/corpus/message_from/seed$i"; i=$((i + 1))
done

status=0
for target in cert_spki message_from; do
    echo "==> fuzzing $target for ${SECONDS_PER_TARGET}s" >&2
    (cd "$OUT" && ./"fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
        "corpus/$target") || status=1
done
exit $status
