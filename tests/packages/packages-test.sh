#!/usr/bin/env bash
# The two Debian packages as scripts/package builds them (hardened, stripped, without the tests):
# lintian finds no error, no warning and no hardening fault in either; the package without the window depends on no
# Qt and still has the command line, its manual page and its completion; and each package
# replaces the other when installed (checked in a dpkg database of its own, never the machine's).
# Usage: packages-test.sh FULL.deb CLI.deb
set -euo pipefail
full=$1 cli=$2
fail() { echo "FAILED: $*"; exit 1; }
work=$(mktemp -d /tmp/quor-packages-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== lintian"
# Any error or warning fails. The hardening tags are only informational in lintian, yet a
# program that reads what devices on the network send must have them all: they fail too. The
# overrides that the packages carry are for informational spelling tags only.
lintian --fail-on error,warning --display-info "$full" "$cli" 2>&1 | tee "$work/lintian.out" ||
  fail "lintian"
if grep -q 'hardening-' "$work/lintian.out"; then fail "lintian: not hardened"; fi

echo "== the package without the window"
depends=$(dpkg-deb -f "$cli" Depends)
[[ $depends == *libcurl4* ]] || fail "quor-upgrade-cli does not depend on libcurl: $depends"
if [[ $depends == *qt* ]]; then fail "quor-upgrade-cli depends on Qt: $depends"; fi
dpkg-deb -x "$cli" "$work/cli"
for file in usr/bin/quor-upgrade usr/share/man/man1/quor-upgrade.1.gz \
            usr/share/bash-completion/completions/quor-upgrade \
            usr/share/doc/quor-upgrade-cli/copyright usr/share/doc/quor-upgrade-cli/changelog.gz; do
  [[ -f $work/cli/$file ]] || fail "quor-upgrade-cli has no $file"
done
if [[ -e $work/cli/usr/share/applications ]]; then fail "quor-upgrade-cli has a menu entry"; fi
help=$("$work/cli/usr/bin/quor-upgrade" --help) || fail "quor-upgrade-cli --help failed"
for option in --batch --discover --recover; do
  [[ $help == *"$option"* ]] || fail "quor-upgrade-cli --help does not name $option"
done

echo "== each package replaces the other"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
installed() {
  dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}${Package}\n' |
    sed -n 's/^ii *//p' | sort | tr '\n' ' '
}
# The libraries are not in this database: their dependencies are the machine's business.
for deb in "$full" "$cli" "$full"; do
  dpkg --root="$root" --force-depends -i "$deb" >"$work/dpkg.out" 2>&1 ||
    fail "installing $deb: $(cat "$work/dpkg.out")"
  name=$(dpkg-deb -f "$deb" Package)
  [[ $(installed) == "$name " ]] || fail "after $name: installed $(installed)"
  [[ -x $root/usr/bin/quor-upgrade && -f $root/usr/share/man/man1/quor-upgrade.1.gz ]] ||
    fail "after $name, the command or its manual page is missing"
done
echo "PASSED"
