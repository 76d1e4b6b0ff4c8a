#!/usr/bin/env bash
# The service's signature check against an independent signer (openssl + curl):
# a correctly signed call passes; a changed path, body, method, an old timestamp
# and a replayed nonce are refused with 403. The service is local: no system proxy.
set -euo pipefail
BIN="${1:?usage: signature_check.sh SERVICE_BINARY DEV_DIR}"
DEV="${2:?usage: signature_check.sh SERVICE_BINARY DEV_DIR}"
CA="$DEV/secrets/ca.pem"
INSTALL_SECRET="$(cat "$DEV/secrets/client_secret.txt")"
WORK="$(mktemp -d)"
PID=""
cleanup() { [ -n "$PID" ] && kill "$PID" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

"$BIN" --port 0 --data "$WORK/data" --dev-dir "$DEV" >"$WORK/out" 2>"$WORK/err" &
PID=$!
for _ in $(seq 1 100); do grep -q '^LISTENING ' "$WORK/out" 2>/dev/null && break; sleep 0.1; done
PORT="$(awk '/^LISTENING/{print $2}' "$WORK/out")"
[ -n "$PORT" ] || { cat "$WORK/err"; echo "service did not start"; exit 1; }
BASE="https://127.0.0.1:$PORT"

FAILED=0
expect() { # name expected actual
    if [ "$2" = "$3" ]; then echo "ok   $1 ($3)"; else echo "FAIL $1: expected $2, got $3"; FAILED=1; fi
}
hex_sha256() { openssl dgst -sha256 -hex | sed 's/^.*= //'; }

# sign METHOD PATH BODY SECRET [TS] [NONCE] -> sets TS NONCE SIGN
sign() {
    TS="${5:-$(date +%s)}"
    NONCE="${6:-$(openssl rand -hex 16)}"
    local body_hash
    body_hash="$(printf '%s' "$3" | hex_sha256)"
    SIGN="$(printf 'user|%s|%s|%s|%s|%s' "$TS" "$NONCE" "$1" "$2" "$body_hash" \
        | openssl dgst -sha256 -hmac "$4" -hex | sed 's/^.*= //')"
}

# call METHOD PATH BODY [TOKEN] -> prints the status; uses TS NONCE SIGN
call() {
    local args=(-s --noproxy '*' -o "$WORK/body" -w '%{http_code}' --cacert "$CA" -X "$1" "$BASE$2"
        -H "X-Varnel-Client: user" -H "X-Varnel-Ts: $TS" -H "X-Varnel-Nonce: $NONCE" -H "X-Varnel-Sign: $SIGN")
    [ -n "$3" ] && args+=(-H "Content-Type: application/json" --data-binary "$3")
    [ -n "${4:-}" ] && args+=(-H "Authorization: Bearer $4")
    curl "${args[@]}"
}
json_field() { python3 -c "import json,sys; print(json.load(open('$WORK/body'))['$1'])"; }

BODY='{"phone":"09120000000","code":"12345","client":"user"}'
sign POST /api/auth/otp/verify "$BODY" "$INSTALL_SECRET"
expect "sign-in signed with the install secret" 200 "$(call POST /api/auth/otp/verify "$BODY")"
TOKEN="$(json_field token)"
GATE="$(json_field gate_secret)"

sign GET /api/catalog "" "$GATE"
expect "signed GET" 200 "$(call GET /api/catalog "" "$TOKEN")"
expect "same nonce again" 403 "$(call GET /api/catalog "" "$TOKEN")"

sign GET /api/my-courses "" "$GATE"
expect "path changed" 403 "$(call GET /api/catalog "" "$TOKEN")"

NOTE='{"lesson_id":111,"body":"note from the shell","position_seconds":4}'
sign POST /api/notes "$NOTE" "$GATE"
expect "signed POST with body" 200 "$(call POST /api/notes "$NOTE" "$TOKEN")"
sign POST /api/notes "$NOTE" "$GATE"
expect "body changed" 403 "$(call POST /api/notes "${NOTE/shell/SHELL}" "$TOKEN")"
sign PUT /api/notes "$NOTE" "$GATE"
expect "method changed" 403 "$(call POST /api/notes "$NOTE" "$TOKEN")"

sign GET /api/catalog "" "$GATE" "$(( $(date +%s) - 301 ))"
expect "timestamp 301 s old" 403 "$(call GET /api/catalog "" "$TOKEN")"
sign GET /api/catalog "" "$GATE" "$(( $(date +%s) - 200 ))"
expect "timestamp 200 s old" 200 "$(call GET /api/catalog "" "$TOKEN")"

sign GET /api/catalog "" "$INSTALL_SECRET"
expect "install secret on a session path" 403 "$(call GET /api/catalog "" "$TOKEN")"

expect "no signature at all" 403 \
    "$(curl -s --noproxy '*' -o /dev/null -w '%{http_code}' --cacert "$CA" "$BASE/api/catalog")"

exit "$FAILED"
