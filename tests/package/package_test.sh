#!/usr/bin/env bash
# The Debian package and the install rules of a built tree, checked as a user would meet them:
# the package is made with cpack into a scratch folder, its control fields and file list are
# read with dpkg-deb, and the unpacked pelko, man page and bash and fish completions are run.
# Usage: package_test.sh BUILD_DIR DOMAIN [SANITIZERS]   (the tree must be fully built)
set -euo pipefail

build=$1
domain=$2
sanitizers=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
  [ "$2" == "$3" ] || fail "$1: expected [$3], got [$2]"
}
# expect_contains WHAT TEXT PART
expect_contains() {
  [[ $2 == *"$3"* ]] || fail "$1: [$3] not found in [$2]"
}
# Regular files of a folder, relative to it, sorted.
files_under() {
  (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort)
}

# The package, made from the binary and pages already built.
version=$("$build/pelko" --version)
if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
deb=$scratch/out/pelko_${version}_amd64.deb
if [ ! -f "$deb" ]; then
  ls "$scratch/out" >&2
  echo "FAIL: no package named $(basename "$deb")" >&2
  exit 1
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "Package" "$(field Package)" "pelko"
expect_eq "Version" "$(field Version)" "$version"
expect_eq "Architecture" "$(field Architecture)" "amd64"
expect_eq "Section" "$(field Section)" "utils"
expect_eq "Homepage" "$(field Homepage)" "https://$domain"
[ -n "$(field Maintainer)" ] || fail "Maintainer is empty"
[ -n "$(field Description)" ] || fail "Description is empty"
depends=$(field Depends)
expect_contains "Depends" "$depends" "libcurl4 (>= 7.88)"
expect_contains "Depends (from shlibdeps)" "$depends" "libc6 (>= "

# Contents: the binary, its page and its completions, and nothing of the emulator.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
expect_eq "package files" "$(files_under "$root")" "usr/bin/pelko
usr/share/bash-completion/completions/pelko
usr/share/fish/vendor_completions.d/pelko.fish
usr/share/man/man1/pelko.1
usr/share/zsh/vendor-completions/_pelko"
expect_contains "packaged binary" "$(file -b "$root/usr/bin/pelko")" ", stripped"
# It starts with the C library alone: libstdc++ is linked in and libcurl is opened on the first
# request (hence the explicit libcurl4 dependency above).
# (Sanitized builds add their runtimes and keep libstdc++ shared.)
if [ -z "$sanitizers" ]; then
  expect_eq "libraries loaded at start" \
    "$(ldd "$root/usr/bin/pelko" | awk '$1 ~ /^lib/ {print $1}' | sort | tr '\n' ' ')" "libc.so.6 libm.so.6 "
fi

# The unpacked binary runs.
expect_eq "pelko --version" "$("$root/usr/bin/pelko" --version)" "$version"

# The man page: groff reports nothing, man renders the synopsis and the commands.
page=$root/usr/share/man/man1/pelko.1
groff -ww -man -Tutf8 "$page" >/dev/null 2>"$scratch/groff.err"
expect_eq "groff -ww warnings" "$(cat "$scratch/groff.err")" ""
rendered=$(MANWIDTH=80 MANPAGER=cat man -l "$page" 2>"$scratch/man.err")
expect_eq "man -l warnings" "$(cat "$scratch/man.err")" ""
expect_contains "man page" "$rendered" "SYNOPSIS"
expect_contains "man page" "$rendered" "list read-profiles"
expect_contains "man page" "$rendered" "redact with-extractor"
expect_contains "man page" "$rendered" "Log HTTP requests and responses as they happen"

# Bash completion: source the unpacked script and call the function that `complete -p pelko`
# names, the way bash does on Tab, with the unpacked pelko first on the PATH.
complete_words() {
  PATH="$root/usr/bin:$PATH" bash --norc --noprofile -c '
    source "$1"; shift
    registered=$(complete -p pelko) || exit 2
    fn=${registered##*-F }
    fn=${fn%% *}
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$fn" pelko "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' complete "$root/usr/share/bash-completion/completions/pelko" "$@"
}
expect_eq "complete 'pelko li'" "$(complete_words pelko li)" "list"
expect_eq "complete 'pelko list '" "$(complete_words pelko list '')" "modules
classifiers
extractors
documents
read-profiles"
expect_eq "complete 'pelko read --format '" "$(complete_words pelko read --format '')" "pdf
kldoc
txt"
expect_eq "complete 'pelko delete re'" "$(complete_words pelko delete re)" "read-profile"
expect_eq "zsh completion header" "$(head -n1 "$root/usr/share/zsh/vendor-completions/_pelko")" \
  "#compdef pelko"
# fish: the unpacked script answers fish's own completion query.
expect_eq "fish: complete 'pelko extract --format js'" "$(PATH="$root/usr/bin:$PATH" fish --no-config \
  -c 'source $argv[1]; complete --do-complete="pelko extract --format js"' \
  "$root/usr/share/fish/vendor_completions.d/pelko.fish")" "json
jsonl"

# cmake --install: pelko by default, the emulator only as its own component.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
expect_eq "default install" "$(files_under "$scratch/prefix")" "bin/pelko
share/bash-completion/completions/pelko
share/fish/vendor_completions.d/pelko.fish
share/man/man1/pelko.1
share/zsh/site-functions/_pelko"
cmake --install "$build" --prefix "$scratch/emulator" --component emulator >/dev/null
expect_eq "emulator component" "$(files_under "$scratch/emulator")" "bin/pelko-emulator"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package $(basename "$deb"): all checks passed"
