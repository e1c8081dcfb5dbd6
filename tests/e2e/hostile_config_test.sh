#!/usr/bin/env bash
# config.ini files that are no settings file, or hold values the program
# must not take as written: a FIFO, links to endless devices, a directory, a
# file the user may not read, a 2 MB file, and every kind of bad value. Each
# time the window opens within 2 s and standard error says what happened.
# Usage: hostile_config_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
# Readable by an unprivileged user too, for the case that runs as one.
chmod 755 "$E2E_DIR"

# window_time PROGRAM_DIR [PREFIX...]: starts the program copy of that folder
# from it and sets ELAPSED_MS to the time until its window shows (a hang is
# cut off after 30 s).
window_time() {
    local dir=$1 start_ns wid
    shift
    start_ns=$(date +%s%N)
    e2e_start_program "$E2E_DIR/$dir/brennic" "$E2E_DIR/$dir" "$@"
    while :; do
        e2e_require_alive "$dir: while waiting for its window"
        wid=$(xdotool search --onlyvisible --name '^<<<' 2>/dev/null | head -n 1 || true)
        ELAPSED_MS=$((($(date +%s%N) - start_ns) / 1000000))
        [ -n "$wid" ] && break
        ((ELAPSED_MS < 30000)) || e2e_fail "$dir: no window within 30 s"
        sleep 0.02
    done
}

# start_with CASE [PREFIX...]: starts the program copy of CASE from its own
# folder and waits for its window.
start_with() {
    window_time "$@"
    CASE_MS=$ELAPSED_MS
    e2e_log "$1: window after $CASE_MS ms"
}

# finish_case CASE [PREFIX...]: ends the program. Its window must have come
# within 2 s; on a machine so busy that even a plain start takes longer,
# within 2 s more than a plain start measured right after it. A busy machine
# can stall one start and not the next: the case is started again, with a
# plain start after it, up to three times in all, until one pair shows it.
finish_case() {
    local case=$1 try
    shift
    e2e_stop_program
    for try in 1 2 3; do
        if ((try > 1)); then
            window_time "$case" "$@"
            CASE_MS=$ELAPSED_MS
            e2e_stop_program
        fi
        ((CASE_MS < 2000)) && return 0
        window_time plain
        e2e_stop_program
        e2e_log "$case: window after $CASE_MS ms, a plain start right after it $ELAPSED_MS ms (try $try)"
        ((CASE_MS < ELAPSED_MS + 2000)) && return 0
    done
    e2e_fail "$case: three times the window took 2 s longer than a plain start (last $CASE_MS ms against $ELAPSED_MS ms)"
}

# expect_lines CASE TEXT...: standard error has exactly one line per TEXT,
# each holding its TEXT, in order.
expect_lines() {
    local case=$1 k=0 line
    shift
    # The warnings come before the window, so they are complete by now.
    mapfile -t lines <"$E2E_ERR"
    [ "${#lines[@]}" = $# ] ||
        e2e_fail "$case: expected $# line(s) on standard error, got ${#lines[@]}: $(cat "$E2E_ERR")"
    for text in "$@"; do
        line=${lines[$k]}
        [[ $line == *"$text"* ]] || e2e_fail "$case: line $((k + 1)) is '$line', expected '$text'"
        k=$((k + 1))
    done
}

setup() {
    mkdir -p "$E2E_DIR/$1"
    cp "$program" "$E2E_DIR/$1/brennic"
}
setup plain
printf '[graph]\nmax_fps=300\n' >"$E2E_DIR/plain/config.ini"

# --- files that are not settings files ---------------------------------------
setup fifo && mkfifo "$E2E_DIR/fifo/config.ini"
setup dev_zero && ln -s /dev/zero "$E2E_DIR/dev_zero/config.ini"
setup dev_urandom && ln -s /dev/urandom "$E2E_DIR/dev_urandom/config.ini"
setup directory && mkdir "$E2E_DIR/directory/config.ini"
for case in fifo dev_zero dev_urandom directory; do
    start_with "$case"
    case $case in
        fifo) kind="a FIFO" ;;
        directory) kind="a directory" ;;
        *) kind="a character device" ;;
    esac
    expect_lines "$case" "config.ini: cannot read $E2E_DIR/$case/config.ini: $kind; using the defaults"
    finish_case "$case"
done

# --- a file the user may not read ---------------------------------------------
setup unreadable
printf '[graph]\nmax_fps=60\n' >"$E2E_DIR/unreadable/config.ini"
chmod 000 "$E2E_DIR/unreadable/config.ini"
if [ "$(id -u)" = 0 ]; then
    start_with unreadable setpriv --reuid=65534 --regid=65534 --clear-groups
else
    start_with unreadable
fi
expect_lines unreadable "config.ini: cannot read $E2E_DIR/unreadable/config.ini: Permission denied; using the defaults"
if [ "$(id -u)" = 0 ]; then
    finish_case unreadable setpriv --reuid=65534 --regid=65534 --clear-groups
else
    finish_case unreadable
fi

# --- a 2 MB file: its first 1 MiB counts ---------------------------------------
setup large
{
    printf '[graph]\nwindow_w=640\n'
    head -c 2000000 /dev/zero | tr '\0' ' '
    printf '\nwindow_h=100\n'
} >"$E2E_DIR/large/config.ini"
start_with large
expect_lines large "config.ini: $E2E_DIR/large/config.ini is larger than 1048576 bytes; only its first 1048576 bytes are read"
e2e_find_window '^<<<' "$E2E_WAIT_S"
e2e_window_size
[ "$WIN_W" = 640 ] && [ "$WIN_H" = 600 ] ||
    e2e_fail "large: window is ${WIN_W}x${WIN_H}, expected 640x600 (the entry in the first MiB only)"
finish_case large

# --- every kind of bad value, one line each ------------------------------------
setup values
cat >"$E2E_DIR/values/config.ini" <<'INI'
max_fps=60
[graph]
window_w=abc
window_h=300abc
max_fps=0x10
fild_w=90
[Phys]
field_w=1
[phys]
field_w=1e2
max_joint = 5
max_joint=-3
tormoz=-5
min_radius=99999999999
INI
start_with values
expect_lines values \
    '"max_fps=60" comes before any [section] header; ignored' \
    'unknown key "fild_w" in [graph]; ignored' \
    'unknown section "[Phys]"; its entries are ignored' \
    '"max_joint = 5" in [phys] is not a key=value entry; ignored (write key=value as one token' \
    'window_w=abc (read as 0) is unusable (must be 1 or more), using window_w=800' \
    'window_h=300abc has text after the number, which is ignored; read as window_h=300' \
    'max_fps=0x10 has text after the number, which is ignored; read as max_fps=0' \
    'field_w=1e2 has text after the number, which is ignored; read as field_w=1' \
    'min_radius=99999999999 (read as 2147483647) is unusable (above max_radius=2), using min_radius=1' \
    'max_joint=-3 is unusable (must be 0 or more), using max_joint=7' \
    'tormoz=-5 is unusable (must be 0 or more), using tormoz=1000'
e2e_find_window '^<<<' "$E2E_WAIT_S"
e2e_window_size
[ "$WIN_W" = 800 ] && [ "$WIN_H" = 300 ] || e2e_fail "values: window is ${WIN_W}x${WIN_H}, expected 800x300"
# max_fps read as 0: no step runs, and the title says so.
e2e_fresh_stats 2
[ "$PPS" = 0 ] || e2e_fail "values: max_fps=0x10 is read as 0, yet the title shows PPS $PPS"
finish_case values

# --- the grid too large: the reason is given -----------------------------------
setup grid
printf '[phys]\nfield_w=100000 field_h=100000\n' >"$E2E_DIR/grid/config.ini"
start_with grid
expect_lines grid 'field_w=100000 is unusable (with max_radius=2 the collision grid would need 625100004 cells, more than the limit of 1048576), using field_w=80'
finish_case grid

# --- a window as large as the screen fits; a taller one is held to it ------------
# The screen is 1024 x 768: the width equals it (no line), the height exceeds it.
setup screen
printf '[graph]\nwindow_w=1024 window_h=900\n' >"$E2E_DIR/screen/config.ini"
start_with screen
expect_lines screen 'config.ini: window_h=900 is larger than the screen, using window_h=768'
e2e_find_window '^<<<' "$E2E_WAIT_S"
e2e_window_size
[ "$WIN_W" = 1024 ] && [ "$WIN_H" = 768 ] ||
    e2e_fail "screen: window is ${WIN_W}x${WIN_H}, expected 1024x768"
finish_case screen

e2e_pass
