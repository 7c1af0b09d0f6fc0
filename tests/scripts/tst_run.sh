#!/usr/bin/env bash
# scripts/run on a set-up machine: every package it checks counts as installed, so it never
# calls apt-get, and it builds only the program folder before starting the program.
# Usage: tst_run.sh <source folder>
set -u
src="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Each package name is a real package, installed here (a name that is only provided by
# another package never shows as installed, and every start would install again).
(
    source "$src/scripts/setup"
    for p in "${KESRA_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            fail "package $p does not show as installed"
    done
) || exit 1

# A copy of the scripts beside a stand-in program; cmake, apt-get and sudo record their calls.
mkdir -p "$tmp/root/scripts" "$tmp/root/build/program" "$tmp/bin"
cp "$src/scripts/run" "$src/scripts/setup" "$tmp/root/scripts/"
printf '#!/bin/sh\necho "started $*" >> "%s/log"\n' "$tmp" > "$tmp/root/build/program/KesraSoft"
for tool in cmake apt-get sudo; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/log"\n' "$tool" "$tmp" > "$tmp/bin/$tool"
done
chmod +x "$tmp/root/build/program/KesraSoft" "$tmp/bin/"*
PATH="$tmp/bin:$PATH" "$tmp/root/scripts/run" /tmp/a.mp4 >/dev/null || fail "scripts/run failed"

grep -q '^apt-get\|^sudo' "$tmp/log" && fail "packages were installed again: $(cat "$tmp/log")"
builds=$(grep -c '^cmake --build' "$tmp/log")
[ "$builds" -eq 1 ] || fail "expected one build, got: $(cat "$tmp/log")"
grep -q '^cmake --build .* --target kesra_program$' "$tmp/log" ||
    fail "the build is not limited to the program: $(grep '^cmake --build' "$tmp/log")"
grep -qx 'started /tmp/a.mp4' "$tmp/log" || fail "the program was not started with the files"
echo "PASS"
