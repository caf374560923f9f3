#!/usr/bin/env bash
# Runs one test program under wine for ctest: run_under_wine.sh WINE64 PROGRAM [ARGS...].
# On a loaded machine wine now and then ends at once, with a failing status and no output,
# before the program has run at all (seen once in a few thousand test processes). A program that
# has run always prints something (GoogleTest's first line, or its list of tests), so only such an
# end is tried once more, and it is said; a program that ran and failed is never run again.
wine=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  "$wine" "$@" >"$out" 2>&1
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ]; then break; fi
  [ "$attempt" -eq 1 ] && echo "wine ended with status $status before the program printed anything; running it once more" >&2
done
cat "$out"
exit "$status"
