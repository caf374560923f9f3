#!/usr/bin/env bash
# What a user would write without pelko: one token, then for every file an upload, an extraction
# and a deletion with curl, 30 files at a time, results combined into one JSON array with jq.
#
# Usage: CLIENT_ID=... CLIENT_SECRET=... extract.sh ENDPOINT EXTRACTOR FILE... > out.json
# The credentials default to the local emulator's test-id / test-secret. They come from the
# environment and reach curl on standard input, and the bearer token through a header file in a
# private temporary directory, so neither shows on a command line. Exit status 0 only when every
# file was extracted; every uploaded document is deleted again, also after a failed extraction.
set -euo pipefail
endpoint=$1
extractor=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%s' "${CLIENT_SECRET:-test-secret}" |
  curl -fsS --data-urlencode "client_id=${CLIENT_ID:-test-id}" --data-urlencode 'client_secret@-' \
    -d grant_type=client_credentials "$endpoint/oauth/token" |
  jq -r '"Authorization: Bearer " + .access_token' >"$work/auth"

extract_one() {  # FILE RESULT
  local id status=0
  id=$(curl -fsS -H @"$work/auth" --data-binary @"$1" "$endpoint/documents" | jq -r .id)
  curl -fsS -X POST -H @"$work/auth" -H 'Accept: application/vnd.kavlen.resultformats.extractdata+json' \
    "$endpoint/documents/$id/extract/$extractor" -o "$2.raw" || status=$?
  curl -fsS -X DELETE -H @"$work/auth" "$endpoint/documents/$id" || true
  [ "$status" -eq 0 ] || return "$status"
  jq --arg f "${1//\//\\}" '{filename: $f, field_results, document}' "$2.raw" >"$2"
}
export endpoint extractor work
export -f extract_one

# Each file's result lands in its own numbered file, so 30 parallel writers never share one.
for ((i = 1; i <= $#; i++)); do printf '%s\0%s\0' "${!i}" "$work/$i.json"; done |
  xargs -0 -n 2 -P 30 bash -c 'extract_one "$1" "$2"' _
shopt -s nullglob
results=("$work"/*.json)
if [ ${#results[@]} -eq 0 ]; then printf '[]\n'; else jq -s . "${results[@]}"; fi
