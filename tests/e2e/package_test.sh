#!/usr/bin/env bash
# The Debian package, built with CPack from the build tree under test and
# checked without installing it: its files and their paths, a control part
# without maintainer scripts whose one conffile is the system-wide config,
# no lintian error or warning, run-time dependencies that are real Debian
# packages and cover every library the program links, a valid desktop entry,
# a manual page that renders without warnings and lists every config key, and
# the unpacked program reading config.ini from the user's XDG folders before
# the system's.
# Usage: package_test.sh path/to/brennic [BUILD_DIR]
# BUILD_DIR (default: the program's folder) holds CPackConfig.cmake.
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
build_dir=${2:-$(dirname "$program")}
[ -f "$build_dir/CPackConfig.cmake" ] || e2e_fail "no CPackConfig.cmake in $build_dir"

# --- build --------------------------------------------------------------------
# Into a folder of this test's own; CPack first brings the build tree up to date.
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$E2E_DIR/pkg" >"$E2E_DIR/cpack.log" 2>&1 ||
    e2e_fail "cpack failed: $(tail -n 5 "$E2E_DIR/cpack.log")"
arch=$(dpkg --print-architecture)
deb="$E2E_DIR/pkg/brennic_1.04_${arch}.deb"
[ -f "$deb" ] || e2e_fail "cpack made no $(basename "$deb"): $(ls "$E2E_DIR/pkg")"

for field in "Package brennic" "Version 1.04" "Architecture $arch"; do
    read -r name want <<<"$field"
    got=$(dpkg-deb --field "$deb" "$name")
    [ "$got" = "$want" ] || e2e_fail "$name is '$got', expected '$want'"
done

# --- files ----------------------------------------------------------------------
# Exactly these, so removing the package leaves nothing behind.
expected_files="./etc/xdg/brennic/config.ini
./usr/bin/brennic
./usr/share/applications/brennic.desktop
./usr/share/doc/brennic/README.md
./usr/share/doc/brennic/changelog.gz
./usr/share/doc/brennic/config.ini
./usr/share/doc/brennic/copyright
./usr/share/icons/hicolor/128x128/apps/brennic.png
./usr/share/icons/hicolor/48x48/apps/brennic.png
./usr/share/man/man6/brennic.6.gz"
dpkg-deb --contents "$deb" >"$E2E_DIR/contents"
files=$(awk '$1 !~ /^d/ { print $6 }' "$E2E_DIR/contents" | sort)
[ "$files" = "$expected_files" ] ||
    e2e_fail "package files differ from the expected ones: $(diff <(echo "$expected_files") <(echo "$files") | tr '\n' ' ')"
awk '$2 != "root/root" { bad = bad " " $6 } END { if (bad) { print bad; exit 1 } }' \
    "$E2E_DIR/contents" >"$E2E_DIR/owners" || e2e_fail "not owned by root:$(cat "$E2E_DIR/owners")"
grep -q '^-rwxr-xr-x .* \./usr/bin/brennic$' "$E2E_DIR/contents" ||
    e2e_fail "the program is not mode 755: $(grep 'usr/bin/brennic' "$E2E_DIR/contents")"
# No maintainer scripts: dpkg removes every file it unpacked, but for the
# one conffile, the system-wide config, which it keeps until a purge.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "conffiles control md5sums " ] || e2e_fail "control part holds: $control"
conffiles=$(dpkg-deb --info "$deb" conffiles)
[ "$conffiles" = /etc/xdg/brennic/config.ini ] || e2e_fail "conffiles lists: $conffiles"

root="$E2E_DIR/root"
dpkg-deb -x "$deb" "$root"
cmp -s "$root/etc/xdg/brennic/config.ini" "$root/usr/share/doc/brennic/config.ini" ||
    e2e_fail "/etc/xdg/brennic/config.ini is not the example config.ini"
grep -q 'no licence granted' "$root/usr/share/doc/brennic/copyright" ||
    e2e_fail "the copyright file does not state the licence terms: $(head -n 3 "$root/usr/share/doc/brennic/copyright")"
e2e_log "package $(basename "$deb"): $(echo "$files" | wc -l) files, conffile $conffiles"

# --- lintian --------------------------------------------------------------------
# Its remark on being run as root goes to standard error, with nothing else.
lintian --fail-on error,warning "$deb" >"$E2E_DIR/lintian.log" 2>"$E2E_DIR/lintian.err" ||
    e2e_fail "lintian: $(cat "$E2E_DIR/lintian.log" "$E2E_DIR/lintian.err" | head -n 10)"
! grep -q '^[EW]: ' "$E2E_DIR/lintian.log" || e2e_fail "lintian: $(head -n 10 "$E2E_DIR/lintian.log")"
e2e_log "lintian: no error or warning"

# --- dependencies -----------------------------------------------------------------
depends=$(dpkg-deb --field "$deb" Depends)
[ -n "$depends" ] || e2e_fail "the package declares no Depends"
# Known to this machine's Debian: installed, or in its package lists.
package_known() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q 'install ok installed' ||
        apt-cache show "$1" >/dev/null 2>&1
}
dep_names=()
IFS=',' read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
    IFS='|' read -ra alternatives <<<"$group"
    real=0
    for alternative in "${alternatives[@]}"; do
        read -r name constraint <<<"$alternative"
        dep_names+=("$name")
        package_known "$name" || continue
        real=1
        # An installed package must also meet the version asked for.
        if [[ $constraint =~ ^\(([<>=]+)\ *([^\)]+)\)$ ]]; then
            installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)
            if [ -n "$installed" ]; then
                dpkg --compare-versions "$installed" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" ||
                    e2e_fail "$name $installed does not meet $constraint"
            fi
        fi
    done
    [ "$real" = 1 ] || e2e_fail "no package of the dependency '$group' exists here"
done
# apt resolves them all on this machine (a simulation: nothing is installed).
apt-get install -s -q "$deb" >"$E2E_DIR/apt.log" 2>&1 ||
    e2e_fail "apt-get cannot resolve the package's dependencies: $(tail -n 3 "$E2E_DIR/apt.log")"
# Every library the program links directly comes from a package it depends on.
owners=()
ldd "$root/usr/bin/brennic" >"$E2E_DIR/ldd" || e2e_fail "ldd failed on the unpacked program"
while read -r soname; do
    path=$(awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 }' "$E2E_DIR/ldd")
    [ -n "$path" ] || e2e_fail "the library $soname is not found"
    # Merged /usr: dpkg may know the file under /lib or under /usr/lib.
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null ||
        dpkg -S "/usr$path" 2>/dev/null || true)
    owner=${owner%%:*}
    [ -n "$owner" ] || e2e_fail "no package owns $path ($soname)"
    owners+=("$soname:$owner")
    # A here-string, not a pipe: grep -q may leave before printf is done, and
    # under pipefail printf's broken pipe would fail the test.
    grep -qx "$owner" <<<"$(printf '%s\n' "${dep_names[@]}")" ||
        e2e_fail "$soname comes from $owner, which Depends does not name: $depends"
done < <(readelf -d "$root/usr/bin/brennic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
e2e_log "Depends: $depends"
e2e_log "linked: ${owners[*]}"

# --- desktop entry and icon ------------------------------------------------------
entry="$root/usr/share/applications/brennic.desktop"
# Hints count too: the entry must be clean.
if ! desktop-file-validate "$entry" >"$E2E_DIR/validate" 2>&1 || [ -s "$E2E_DIR/validate" ]; then
    e2e_fail "desktop-file-validate: $(cat "$E2E_DIR/validate")"
fi
grep -qx 'Exec=/usr/bin/brennic' "$entry" || e2e_fail "Exec is '$(grep '^Exec=' "$entry")'"
grep -qx 'Icon=brennic' "$entry" || e2e_fail "Icon is '$(grep '^Icon=' "$entry")'"
for size in 48 128; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/brennic.png"
    file -b "$icon" | grep -q "^PNG image data, $size x $size," ||
        e2e_fail "icon ${size}x${size} is: $(file -b "$icon")"
done

# --- manual page -------------------------------------------------------------------
page="$root/usr/share/man/man6/brennic.6.gz"
MANWIDTH=80 man --warnings -l "$page" >"$E2E_DIR/man.txt" 2>"$E2E_DIR/man.err" ||
    e2e_fail "man could not render the page: $(head -n 3 "$E2E_DIR/man.err")"
[ ! -s "$E2E_DIR/man.err" ] || e2e_fail "man --warnings: $(head -n 3 "$E2E_DIR/man.err")"
zcat "$page" | groff -man -w all -z -Tutf8 2>"$E2E_DIR/groff.err"
[ ! -s "$E2E_DIR/groff.err" ] || e2e_fail "groff -w all: $(head -n 3 "$E2E_DIR/groff.err")"
# Every key of the shipped example, with a value (the page gives the default,
# which the example may change), and where the file is read.
keys=0
while read -r entry_line; do
    grep -qE -- "^ *${entry_line%%=*}=[0-9]+( |\$)" "$E2E_DIR/man.txt" ||
        e2e_fail "the manual page does not list ${entry_line%%=*}"
    keys=$((keys + 1))
done < <(grep -E '^[a-z_]+=[0-9]+$' "$root/usr/share/doc/brennic/config.ini")
[ "$keys" -gt 0 ] || e2e_fail "the shipped config.ini holds no key=value entry"
# shellcheck disable=SC2088  # the page's own text, tilde and all
for place in 'XDG_CONFIG_HOME/brennic/config.ini' '~/.config/brennic/config.ini' \
    'XDG_CONFIG_DIRS' '/etc/xdg/brennic/config.ini'; do
    grep -qF "$place" "$E2E_DIR/man.txt" || e2e_fail "the manual page does not name $place"
done
e2e_log "manual page: no warnings, $keys keys"

# --- the unpacked program reads the user's config.ini, then the system's -----------
e2e_start_xvfb
mkdir -p "$E2E_DIR/cwd" "$E2E_DIR/xdg/brennic" "$E2E_DIR/home/.config/brennic"
printf '[graph]\nmax_fps=60\n' >"$E2E_DIR/xdg/brennic/config.ini"
printf '[graph]\nmax_fps=30\n' >"$E2E_DIR/home/.config/brennic/config.ini"
export HOME="$E2E_DIR/home"
# The unpacked conffile as the system's, changed so that reading it shows.
sed -i 's/^max_fps=300$/max_fps=45/' "$root/etc/xdg/brennic/config.ini"
export XDG_CONFIG_DIRS="$E2E_DIR/no-such-folder:$root/etc/xdg"

# XDG_CONFIG_HOME set: its file, not the one under ~/.config.
export XDG_CONFIG_HOME="$E2E_DIR/xdg"
e2e_start_program "$root/usr/bin/brennic" "$E2E_DIR/cwd"
e2e_find_window '^<<<'
e2e_check_rate 60 "max_fps=60 in \$XDG_CONFIG_HOME/brennic/config.ini"
[ "$(head -n 1 "$E2E_OUT")" = "Brennic v 1.04" ] || e2e_fail "banner is '$(head -n 1 "$E2E_OUT")'"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error is not empty: $(head -n 3 "$E2E_ERR")"
e2e_stop_program

# XDG_CONFIG_HOME unset: ~/.config/brennic/config.ini.
unset XDG_CONFIG_HOME
e2e_start_program "$root/usr/bin/brennic" "$E2E_DIR/cwd"
e2e_find_window '^<<<'
e2e_check_rate 30 "max_fps=30 in ~/.config/brennic/config.ini"
e2e_stop_program

# Neither of the user's: the system's, in \$XDG_CONFIG_DIRS.
rm "$E2E_DIR/home/.config/brennic/config.ini"
e2e_start_program "$root/usr/bin/brennic" "$E2E_DIR/cwd"
e2e_find_window '^<<<'
e2e_check_rate 45 "max_fps=45 in the conffile, through \$XDG_CONFIG_DIRS"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error is not empty: $(head -n 3 "$E2E_ERR")"
e2e_stop_program

e2e_pass
