#!/usr/bin/env bash
# The simulated phone of the local homeserver stand-in's WhatsApp bridge (started by
# scripts/run.sh with its test endpoints). Usage:
#   scripts/phone.sh scan                     scan the QR code the program shows
#   scripts/phone.sh pair [CODE]              enter the pairing code the program shows
#   scripts/phone.sh say CONTACT TEXT [MS]    a message from a contact (a name's start or a number;
#                                             a number not saved on the phone writes as itself);
#                                             MS: when the phone wrote it, for one it delivers late
#   scripts/phone.sh do KIND CONTACT [TEXT]   the contact sends an image, reply, reaction, edit or delete;
#                                             voice (Ogg/Opus) or m4a (AAC) voice note; pdf (one page)
#                                             or pdf21 (21 pages) document; TEXT replaces the file's name
#   scripts/phone.sh phone CONTACTS CHATS [SEED]  the phone that the next link brings (before scanning)
#   scripts/phone.sh state STATE [ERROR]      the linked account's state, e.g. BAD_CREDENTIALS
#   scripts/phone.sh show                     logins, portal rooms and imports
# PELLUM_HOMESERVER_URL moves it (default http://127.0.0.1:8008).
set -euo pipefail
base="${PELLUM_HOMESERVER_URL:-http://127.0.0.1:8008}"

json() { python3 -c 'import json,sys; print(json.dumps(dict(zip(sys.argv[1::2], sys.argv[2::2]))))' "$@"; }
post() { curl -sS --fail-with-body -X POST "$base/_test/bridge/$1" -H 'Content-Type: application/json' -d "$2"; echo; }

case "${1:-}" in
  scan) post scan '{}' ;;
  pair) post pair "$(json code "${2:-}")" ;;
  say) [ $# -ge 3 ] || { echo "usage: $0 say CONTACT TEXT [MS]" >&2; exit 2; }
       post say "$(json contact "$2" text "$3" ts "${4:-}")" ;;
  do) [ $# -ge 3 ] || { echo "usage: $0 do KIND CONTACT [TEXT]" >&2; exit 2; }
      post say "$(json kind "$2" contact "$3" text "${4:-}")" ;;
  phone) [ $# -ge 3 ] || { echo "usage: $0 phone CONTACTS CHATS [SEED]" >&2; exit 2; }
         post phone "{\"contacts\": $2, \"chats\": $3, \"seed\": ${4:-1}}" ;;
  state) [ $# -ge 2 ] || { echo "usage: $0 state STATE [ERROR]" >&2; exit 2; }
         post state "$(json state "$2" error "${3:-}")" ;;
  show) curl -sS --fail-with-body "$base/_test/bridge" | python3 -m json.tool ;;
  *) sed -n 2,14p "$0" >&2; exit 2 ;;
esac
