#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14) and runs each for 60 seconds
# (LMS_FUZZ_SECONDS to change it; the release check is 600 per target):
#   cert_spki       the certificate reader of the pins
#   message_from    the sentence for any error body
#   http_message    the HTTP/1.1 parser, responses and requests
#   model_decoders  every decoder of a service answer (first byte picks it), and
#                   the course list read straight from the bytes against them
#   range_header    the stream proxy's range header against its bounds
#   vault_reader    the secret vault's file and key file, read and written back
#   multipart_form  the multipart form builder, read back part by part
#   external_address  the checks on addresses handed to the system, against the
#                   way the opener parses what passes
# Needs the Debian packages clang and libclang-rt-14-dev. Not part of ./dev test
# (./dev fuzz [SECONDS] runs every target).
# Usage: run.sh [target...]   e.g. run.sh http_message range_header (default: every target)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="${LMS_FUZZ_DIR:-$ROOT/build-fuzz}"
SECONDS_PER_TARGET="${LMS_FUZZ_SECONDS:-60}"
CXX="${CXX:-clang++-14}"
command -v "$CXX" >/dev/null || { echo "fuzz: $CXX not found (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }

mkdir -p "$OUT"
CFLAGS=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
        -I"$ROOT/lms_core/src" -I"$ROOT/lms_core/http/src" -I/usr/include/qcoro6 -I/usr/include/qcoro6/QCoro -I/usr/include/qcoro6/qcoro
        $(pkg-config --cflags Qt6Core Qt6Network Qt6Gui))
LIBS=($(pkg-config --libs Qt6Core Qt6Network Qt6Gui))
SRC="$ROOT/lms_core/src/api"

ALL_TARGETS=(cert_spki message_from http_message model_decoders range_header vault_reader multipart_form
             external_address)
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
build fuzz_http_message "$ROOT/lms_core/http/src/http/http_message.cpp"
TEXT="$ROOT/lms_core/src/text"
build fuzz_model_decoders "$ROOT"/lms_core/src/models/*.cpp "$TEXT/jalali_format.cpp" "$TEXT/ascii_digits.cpp" \
    "$TEXT/bidi_isolate.cpp" "$TEXT/progress_format.cpp"
build fuzz_range_header -I"$ROOT/lms_player/src" "$ROOT/lms_player/src/range_request.cpp"
build fuzz_vault_reader "$ROOT/lms_core/src/storage/app_secrets_format.cpp" "$ROOT/lms_core/src/storage/aes_gcm.cpp" \
    -lcrypto
build fuzz_multipart_form "$SRC/multipart_body.cpp"
build fuzz_external_address "$ROOT/lms_core/src/device/external_address.cpp"

# Seeds: real certificates and a few error bodies.
for target in "${ALL_TARGETS[@]}"; do mkdir -p "$OUT/corpus/$target"; done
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

# Model seeds: the decoder's number (see fuzz_model_decoders.cpp), then an answer.
seed_model() { { printf "\\x$(printf '%02x' "$2")"; printf '%s' "$3"; } > "$OUT/corpus/model_decoders/$1"; }
LESSON='{"id":5,"fasl_id":10,"title":"درس ۱","duration_seconds":600,"position_seconds":120,"progress_percent":20,"is_completed":false,"has_video":true,"is_unlocked":true,"lock_reason":null}'
FASL='{"id":10,"course_id":1,"title":"فصل اول","lessons":['"$LESSON"',{"id":6,"title":"B","is_unlocked":"1"}]}'
COURSE='{"id":1,"title":"دوره","description":"<p>x</p>","price_toman":1200000,"has_purchase":true,"is_published":1,"allow_four_installments":"1","cover_url":"https://cdn/x.jpg?p=a&v=2","fasl_count":1,"lesson_count":2,"duration_seconds":900,"bookmarked_lesson_ids":[5,"۶"],"bookmarked_fasl_ids":[10],"fasls":['"$FASL"'],"completed_lesson_count":1,"progress_percent":50,"continue_lesson_id":6,"continue_lesson_title":"B","continue_position_seconds":30}'
seed_model course 0 "$COURSE"
seed_model courses 1 "[$COURSE,{\"id\":\"۴۲\",\"title\":\"x\",\"fasl_count\":1.9}]"
# Course list answers, read straight from their bytes as well (every input is).
seed_model catalog_answer 1 "{\"meta\":{\"page\":1},\"data\":[$COURSE,{\"id\":2,\"title\":\"t\\u00e9\\ud83d\\ude00\",\"title\":\"x\",\"fasls\":null}]}"
seed_model catalog_bom 1 $'\xEF\xBB\xBF{"data":[{"id":1,"cover_url":5}]}'
seed_model catalog_broken 1 '{"data":[{"fasls":[{"title":"F","lessons":[{"id":1}]}]},{"x":[1e5,-0,true,null]}'
seed_model fasl 2 "$FASL"
seed_model lesson 3 "$LESSON"
seed_model user 4 '{"id":7,"name":"Sara","phone":"09120000000","avatar_url":null,"role":"student","email":"a@b.c","national_id":"0012345678","password_set":true}'
seed_model login 5 '{"token":"t","refresh_token":"r","gate_secret":"g","user":{"id":7,"name":"Sara","phone":"0912"},"password_set":false,"password_required":false}'
seed_model playback 6 '{"session_token":"tok","plaintext_length":"۱۰۰۰","watermark_extra":24,"media_url":"https://media/x","expires_at":"2024-03-20T12:00:00Z","is_mpeg_ts":"false","resume_seconds":30}'
seed_model notes 7 '[{"id":1,"course_id":1,"lesson_id":5,"position_seconds":65,"body":"یادداشت","course_title":"c","lesson_title":"l","fasl_title":"f"}]'
seed_model bookmark 9 '{"id":3,"kind":"lesson","course_id":1,"fasl_id":10,"lesson_id":5,"position_seconds":3725,"course_title":"c","fasl_title":"f","lesson_title":"l"}'
seed_model ticket 11 '{"id":4,"subject":"s","status":"answered","course_title":null,"preview":"p","is_unread":1,"messages":[{"id":1,"body":"b","kind":"voice","has_voice":true,"voice_duration_ms":"4200","is_staff":false,"user_name":"u","created_at":"2024-03-20T12:00:00Z"}]}'
seed_model unread 14 '{"count":4.9}'
seed_model meetings 15 '[{"id":1,"title":"m","description":"d","meeting_url":"https://meet/x","starts_at":"2024-03-20T12:00:00+03:30","course_title":"c","status":"scheduled"}]'
seed_model stats 16 '{"statistics":{"overview":{"seconds":3600,"completions":2,"courses":1,"streak_days":3},"daily":[{"day":"2024-03-20","seconds":60}],"courses":[{"title":"c","seconds":60,"completed_lessons":1,"total_lessons":4}]}}'
seed_model contact 17 '{"telegram_id":"@x","telegram_url":"https://t.me/x","whatsapp_phone":"+98912","whatsapp_url":null,"phone":"021","blurb":"b"}'
seed_model pdfs 18 '[{"id":11,"course_id":1,"title":"جزوه فصل ۱","is_protected":false,"sort_order":1,"bytes":100},{"id":12,"is_protected":true}]'
seed_model pdf_link 19 '{"url":"/files/x.pdf","token":"t","expires_in":60}'
seed_model slots 20 '{"slots":["2024-03-20T10:00:00","2024-03-20T10:30:00","2024-03-21T09:00:00"]}'
seed_model bookings 21 '[{"id":1,"starts_at":"2024-03-20T10:00:00","status":"scheduled","note":"n"}]'
seed_model methods 22 '{"zarinpal_enabled":true,"sheba_enabled":"1","sheba":"IR000000000000000000000000","sheba_name":"n"}'
seed_model coupon 23 '{"valid":true,"message":"m","original_amount_toman":1000,"discount_toman":100,"payable_toman":900,"code":"X","title":"t"}'
seed_model purchase_start 24 '{"purchase_id":9,"payment_url":"https://pay/x","already_paid":false,"skipped_payment":false}'
seed_model sheba 25 '{"purchase_id":9,"already_paid":false,"amount_toman":1000,"reserve_status":"awaiting_transfer","sheba":"IR0","sheba_name":"n","message":"m"}'
seed_model instalment 26 '{"id":2,"sequence":2,"amount_toman":500,"status":"pending","due_at":"2024-04-20","paid_at":null,"is_overdue":true,"can_pay":true,"can_extend":1}'
seed_model purchases 27 '[{"id":9,"course_title":"c","status":"partial","source":"gateway","amount_toman":1000,"paid_amount_toman":500,"remaining_amount_toman":500,"paid_installments":1,"total_installments":2,"plan_months":2,"has_overdue":false,"installments":[{"id":2,"sequence":2,"amount_toman":500,"status":"pending"}],"created_at":"2024-03-20T12:00:00Z"}]'

# Range seeds: the stream length and the largest answer (8 bytes each, little-endian), then the header.
seed_range() { printf '%b' "$2" > "$OUT/corpus/range_header/$1"; }
seed_range open '\x7b\x00\x60\x00\x00\x00\x00\x00\x00\x00\x28\x00\x00\x00\x00\x00bytes=100-'
seed_range closed '\x7b\x00\x60\x00\x00\x00\x00\x00\x00\x00\x28\x00\x00\x00\x00\x00bytes=10-19'
seed_range huge '\xff\xff\xff\xff\xff\xff\xff\x7f\x00\x00\x28\x00\x00\x00\x00\x00bytes=9223372036854775800-'
seed_range digits '\x7b\x00\x60\x00\x00\x00\x00\x00\x00\x00\x28\x00\x00\x00\x00\x00bytes=0-99999999999999999999999'

# Vault seeds: formats 3 and 2, a plain object to migrate, a key file, and pairs of key NUL value.
seed_vault() { printf '%b' "$2" > "$OUT/corpus/vault_reader/$1"; }
seed_vault sealed '{"v":3,"n":"000102030405060708090a0b","c":"00010203040506070809000102030405060708090a0b0c0d0e0f"}'
seed_vault format2 '{"v":2,"n":"000102030405060708090a0b","c":"0001020304050607080900010203040506070809"}'
seed_vault plain '{"kelu_lms_token":"t1","kelu_lms_refresh":"r1","n":7,"x":[1,{"a":null}]}'
seed_vault key '5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a\n'
seed_vault pairs 'kelu_lms_token\x00t\nkelu_lms_gate_secret\x00\xd8\xb1\xd9\x85\xd8\xb2\n'

# Form seeds (FuzzedDataProvider: texts from the front, each ended by a backslash and
# another byte; the counts of fields and files from the last two bytes): two fields and a voice file.
{ printf '%s\\.' duration_ms 4200 body 'سلام' voice voice.ogg audio/ogg OggS; printf '\x01\x02'; } \
    > "$OUT/corpus/multipart_form/voice"

# Address seeds: the kind's number (see external_address.h), then the address.
seed_address() { printf '%b%s' "$2" "$3" > "$OUT/corpus/external_address/$1"; }
seed_address gateway '\x00' 'https://127.0.0.1:8443/__dev/pay/12'
seed_address telegram '\x01' 'https://t.me/varnel_support'
seed_address whatsapp '\x02' 'https://wa.me/989120000000?text=%D8%B3%D9%84%D8%A7%D9%85'
seed_address phone '\x03' 'tel:+98 (21) 1234-5678'
seed_address meeting '\x04' 'http://meet.example.com/room/5?pwd=x'
seed_address microphone '\x05' 'ms-settings:privacy-microphone'

status=0
for target in "${TARGETS[@]}"; do
    echo "==> fuzzing $target for ${SECONDS_PER_TARGET}s" >&2
    (cd "$OUT" && ./"fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
        "corpus/$target") || status=1
done
exit $status
