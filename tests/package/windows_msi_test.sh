#!/usr/bin/env bash
# The Windows packages as a user gets them, under wine: the zip holds pelko.exe and the README
# and its pelko.exe runs; the MSI installs quietly (msiexec /i … /qn) under Program Files\pelko
# and puts that folder on the system PATH, so that a new session's shell runs `pelko --version`;
# removal (msiexec /x … /qn) takes both away again. Run by scripts/test-windows after
# scripts/package-windows. Everything happens in a wine prefix made for the test and removed
# after it, so installs of earlier runs change nothing.
# Usage: tests/package/windows_msi_test.sh windows-build-dir
set -euo pipefail
build=$(realpath "$1")
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
export WINEDEBUG=-all
version=$(sed -n 's/.*Version = "\([^"]*\)".*/\1/p' "$(dirname "$0")/../../src/base/version.h")
zip="$build/pelko-$version-windows-x64.zip"
msi="$build/pelko-$version-x64.msi"
passed=0
fail() {
  echo "FAILED: $*" >&2
  echo "$passed passed, 1 failed"
  exit 1
}
pass() {
  echo "ok: $*"
  passed=$((passed + 1))
}
windows_path() { echo "Z:${1//\//\\}"; }

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix"
trap '"$server" -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
mkdir "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1

mkdir "$scratch/zip"
(cd "$scratch/zip" && unzip -q "$zip")
[ "$(ls "$scratch/zip")" = "$(printf 'README.md\npelko.exe')" ] || fail "zip holds $(ls "$scratch/zip")"
[ "$("$wine" "$scratch/zip/pelko.exe" --version)" = "$version" ] || fail "the zip's pelko.exe"
pass "zip: pelko.exe and README.md; pelko.exe --version"

installed="$WINEPREFIX/drive_c/Program Files/pelko"
"$wine" msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i exited $?"
[ -f "$installed/pelko.exe" ] && [ -f "$installed/README.md" ] || fail "nothing under $installed"
# Like a new sign-in on Windows, a new wine session starts from the environment the installer
# left in the registry.
"$server" -k >/dev/null 2>&1 || true
"$server" -w
# The session's first program starts wine's services, which keep its streams open.
"$wine" wineboot >/dev/null 2>&1 </dev/null
out=$("$wine" cmd /c 'pelko --version' 2>/dev/null | tr -d '\r')
[ "$out" = "$version" ] || fail "pelko --version on PATH printed '$out'"
pass "msi: installed under Program Files\\pelko; pelko --version from PATH"

"$wine" msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x exited $?"
[ ! -e "$installed/pelko.exe" ] || fail "pelko.exe left after removal"
key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
if "$wine" reg query "$key" /v PATH 2>/dev/null | grep -qi 'Program Files\\pelko'; then
  fail "PATH still names the install folder"
fi
pass "msi: removal takes pelko.exe and the PATH entry away"
echo "$passed passed, 0 failed"
