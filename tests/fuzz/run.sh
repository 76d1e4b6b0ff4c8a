#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14) and runs each for 60 seconds.
# Needs the Debian packages clang and libclang-rt-14-dev. Not part of ./dev test.
# Usage: run.sh [target...]   e.g. run.sh http_message (default: every target)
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

ALL_TARGETS=(cert_spki message_from http_message)
TARGETS=("${@:-${ALL_TARGETS[@]}}")
for target in "${TARGETS[@]}"; do
    [[ " ${ALL_TARGETS[*]} " == *" $target "* ]] || { echo "fuzz: unknown target $target (${ALL_TARGETS[*]})" >&2; exit 1; }
done
wanted() { [[ " ${TARGETS[*]} " == *" $1 "* ]]; }

build() {
    local name="$1"; shift
    wanted "${name#fuzz_}" || return 0
    echo "==> building $name" >&2
    "$CXX" "${CFLAGS[@]}" "$ROOT/tests/fuzz/$name.cpp" "$@" "${LIBS[@]}" -o "$OUT/$name"
}

build fuzz_cert_spki "$SRC/api_pins.cpp"
build fuzz_message_from "$SRC/error_messages.cpp" "$SRC/api_error.cpp" "$SRC/api_request.cpp" "$SRC/http_headers.cpp"
build fuzz_http_message -I"$ROOT/lms_core/http/src" "$ROOT/lms_core/http/src/http/http_message.cpp"

# Seeds: real certificates and a few error bodies.
mkdir -p "$OUT/corpus/cert_spki" "$OUT/corpus/message_from" "$OUT/corpus/http_message"
for pem in "$ROOT"/.dev/secrets/*.pem; do
    [ -f "$pem" ] && openssl x509 -in "$pem" -outform DER -out "$OUT/corpus/cert_spki/$(basename "$pem" .pem).der" 2>/dev/null || true
done
i=0
for body in '{"message":"validation.required"}' '{"errors":{"body":["validation.min.string"]},"message":"x"}' \
            '{"errors":{}}' '{"message":"Server Error"}' '[1,2]' '"text"' ''; do
    printf '\x08\x04%s' "$body" > "$OUT/corpus/message_from/seed$i"; i=$((i + 1))
done

# HTTP seeds: a mode byte (odd: requests), a method byte, a split seed, then the wire.
seed_http() { printf '%b' "$2" > "$OUT/corpus/http_message/$1"; }
seed_http response_length '\x00\x00\x07HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{"data":[]}'
seed_http response_chunked '\x00\x00\x03HTTP/1.1 200 OK\r\nServer: nginx\r\nTransfer-Encoding: chunked\r\n\r\n7;x=1\r\n{"a":1}\r\n0\r\nX-T: 1\r\n\r\n'
seed_http response_continue '\x00\x02\x05HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n'
seed_http response_head '\x00\x01\x09HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/100\r\nContent-Length: 10\r\n\r\n'
seed_http response_close '\x00\x00\x11HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nuntil the end'
seed_http requests_pipelined '\x01\x00\x0bGET /media.ts?t=abc HTTP/1.1\r\nHost: 127.0.0.1:4000\r\nRange: bytes=0-\r\n\r\nHEAD / HTTP/1.1\r\n\r\n'
seed_http request_post '\x01\x00\x13POST /api/auth/login HTTP/1.1\r\nHost: localhost\r\nContent-Length: 13\r\n\r\n{"email":"a"}'
seed_http request_chunked '\x01\x00\x02POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n'

status=0
for target in "${TARGETS[@]}"; do
    echo "==> fuzzing $target for ${SECONDS_PER_TARGET}s" >&2
    (cd "$OUT" && ./"fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
        "corpus/$target") || status=1
done
exit $status
