# Shared helpers for the end-to-end tests: a private Xvfb per script, the
# program under test, its window and title, xdotool input and screenshots.
# Sourced by tests/e2e/*_test.sh and scripts/screenshot.sh; needs bash, Xvfb,
# xdotool, xprop, xwd and ImageMagick's convert.
#
# Every helper fails the whole script through e2e_fail with a plain message.
# Window pixels: origin top left, the window moved to 0 0, so screen and
# window coordinates agree. Field units: x to the right, y upwards; the window
# shows 0 ... field_w + 1 by 0 ... field_h + 1 (81 x 61 by default).

set -euo pipefail

# Every file of a script lies in E2E_DIR, in the temporary folder (ctest
# gives each run one of its own, see tests/CMakeLists.txt); a script that
# passes removes it, one that fails keeps it and says where.
E2E_NAME=$(basename "${0%.sh}")
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/brennic-$E2E_NAME.XXXXXX")
E2E_XVFB_PID=""
E2E_WATCH_PID=""
E2E_PROG_PID=""
E2E_SPY_PID=""
E2E_WID=""
E2E_OTHER_WIDS=()   # windows of other programs left running, which e2e_find_window passes over
E2E_OUT=""          # standard output of the latest program started
E2E_ERR=""          # its standard error
E2E_TITLES=""       # every title the window has had since it was found, one a line
E2E_FIELD_W=80      # field size the program runs with, field units
E2E_FIELD_H=60
E2E_ARGS=()         # arguments of the programs started from now on
E2E_HELD_KEYS=()
E2E_HELD_BUTTONS=()
E2E_PASSED=0
# Deadline of every wait for something the program is to show, seconds: on a
# busy machine a frame, a title or a redrawn picture can come late.
E2E_WAIT_S=15
# The user's own config.ini must not reach the program under test: an empty
# folder of this script's own stands in for it (scripts may point elsewhere).
export XDG_CONFIG_HOME="$E2E_DIR/user-config"
# Nor the machine's /etc/xdg/brennic/config.ini, when a package installed one.
export XDG_CONFIG_DIRS="$E2E_DIR/system-config"

# The exact statistics line; groups: FPS, PPS, render ms, physics ms, objects, joints.
E2E_STATS_RE='^<<<   FPS: ([0-9]+)   PPS: ([0-9]+)   Render: ([0-9]+\.[0-9]{3})   Phys: ([0-9]+\.[0-9]{3})   Objects: ([0-9]+)   Joints: ([0-9]+)   >>>$'
E2E_INIT_TITLE='<<<   Init   >>>'
E2E_ZERO_TITLE='<<<   FPS: 0   PPS: 0   Render: 0.000   Phys: 0.000   Objects: 0   Joints: 0   >>>'

e2e_log() {
    echo "[$E2E_NAME] $*"
}

e2e_fail() {
    echo "[$E2E_NAME] FAIL: $*" >&2
    if [ -n "$E2E_ERR" ] && [ -s "$E2E_ERR" ]; then
        echo "[$E2E_NAME] program's standard error (last lines):" >&2
        tail -n 5 "$E2E_ERR" >&2
    fi
    if [ -n "$E2E_TITLES" ] && [ -s "$E2E_TITLES" ]; then
        echo "[$E2E_NAME] last title: $(tail -n 1 "$E2E_TITLES")" >&2
    fi
    echo "[$E2E_NAME] files kept in $E2E_DIR" >&2
    exit 1
}

# e2e_pass [MESSAGE]: ends the script as passed; the trap then removes its files.
e2e_pass() {
    E2E_PASSED=1
    e2e_log "${1:-PASS}"
    exit 0
}

# Releases every key and button still held (their state outlives xdotool),
# then ends the program and the X server.
e2e_cleanup() {
    local status=$?
    set +e
    if [ -n "${DISPLAY:-}" ] && [ -n "$E2E_XVFB_PID" ]; then
        local b k
        for b in "${E2E_HELD_BUTTONS[@]}"; do xdotool mouseup "$b" 2>/dev/null; done
        for k in "${E2E_HELD_KEYS[@]}"; do xdotool keyup "$k" 2>/dev/null; done
    fi
    e2e_stop_program
    [ -n "$E2E_SPY_PID" ] && kill "$E2E_SPY_PID" 2>/dev/null
    [ -n "$E2E_WATCH_PID" ] && kill "$E2E_WATCH_PID" 2>/dev/null
    if [ -n "$E2E_XVFB_PID" ]; then
        kill "$E2E_XVFB_PID" 2>/dev/null
        wait "$E2E_XVFB_PID" 2>/dev/null
    fi
    if [ "$E2E_PASSED" = 1 ] && [ "$status" = 0 ]; then
        rm -rf "$E2E_DIR"
    elif [ "$status" = 0 ]; then
        status=1
    fi
    exit "$status"
}
trap e2e_cleanup EXIT
trap 'e2e_fail "interrupted"' INT TERM HUP

# The program path given as the script's first argument, made absolute.
e2e_program_arg() {
    [ $# -ge 1 ] && [ -n "$1" ] || e2e_fail "usage: $0 path/to/brennic"
    [ -x "$1" ] || e2e_fail "program $1 is not an executable file"
    realpath "$1"
}

# Starts a private Xvfb on a free display of its own choosing and exports
# DISPLAY once a client can connect to it; tries a new server if one cannot.
e2e_start_xvfb() {
    local attempt
    for attempt in 1 2 3; do
        e2e_try_xvfb && return 0
        e2e_log "Xvfb attempt $attempt: no usable display ($(tail -n 1 "$E2E_DIR/xvfb.log"))"
        kill "$E2E_XVFB_PID" 2>/dev/null || true
        wait "$E2E_XVFB_PID" 2>/dev/null || true
        kill "$E2E_WATCH_PID" 2>/dev/null || true
        E2E_XVFB_PID="" E2E_WATCH_PID=""
    done
    e2e_fail "could not start a usable Xvfb"
}

e2e_try_xvfb() {
    local fd_file="$E2E_DIR/display" deadline
    unset DISPLAY
    : >"$fd_file"
    # -noreset: a server that resets when its last client leaves (the readiness
    # probe below) can refuse the client that connects during the reset.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fd_file" \
        >"$E2E_DIR/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    # Should this script be killed outright (no trap runs), the server goes
    # too, and the program with its connection.
    (
        while kill -0 $$ 2>/dev/null; do sleep 1; done
        kill "$E2E_XVFB_PID" 2>/dev/null
    ) >/dev/null 2>&1 </dev/null &
    E2E_WATCH_PID=$!
    deadline=$((SECONDS + E2E_WAIT_S))
    while ! grep -q '^[0-9]\+$' "$fd_file"; do
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || return 1
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$fd_file")"
    deadline=$((SECONDS + E2E_WAIT_S))
    until xprop -root -len 0 WM_NAME >/dev/null 2>&1; do
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || return 1
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# e2e_start_program PROGRAM WORKDIR [COMMAND_PREFIX...]: starts it in WORKDIR
# with the arguments in E2E_ARGS, standard output and standard error in files
# of their own; a prefix (such as setpriv's options) runs it through that command.
e2e_start_program() {
    local program=$1 workdir=$2 n
    shift 2
    n=$(find "$E2E_DIR" -maxdepth 1 -name 'stdout.*' | wc -l)
    E2E_OUT="$E2E_DIR/stdout.$n"
    E2E_ERR="$E2E_DIR/stderr.$n"
    (cd "$workdir" && exec "$@" "$program" "${E2E_ARGS[@]+"${E2E_ARGS[@]}"}") >"$E2E_OUT" 2>"$E2E_ERR" &
    E2E_PROG_PID=$!
    E2E_WID=""
}

e2e_program_alive() {
    [ -n "$E2E_PROG_PID" ] && kill -0 "$E2E_PROG_PID" 2>/dev/null
}

e2e_require_alive() {
    e2e_program_alive || e2e_fail "the program is no longer running ($*)"
}

# Ends the program with SIGTERM (it has no close button without a window manager).
e2e_stop_program() {
    if [ -n "$E2E_SPY_PID" ]; then
        kill "$E2E_SPY_PID" 2>/dev/null || true
        wait "$E2E_SPY_PID" 2>/dev/null || true
        E2E_SPY_PID=""
    fi
    if e2e_program_alive; then
        kill "$E2E_PROG_PID" 2>/dev/null || true
        wait "$E2E_PROG_PID" 2>/dev/null || true
    fi
    E2E_PROG_PID=""
    E2E_WID=""
}

# e2e_find_window REGEX [TIMEOUT_S]: the program's mapped window whose title
# matches REGEX (case-insensitive), moved to 0 0; sets E2E_WID and starts
# recording every title into E2E_TITLES. Windows named in E2E_OTHER_WIDS
# (those of programs still running beside it) are passed over.
e2e_find_window() {
    local regex=$1 timeout=${2:-20} deadline wid
    deadline=$((SECONDS + timeout))
    while :; do
        e2e_require_alive "while waiting for its window"
        wid=$(xdotool search --onlyvisible --name "$regex" 2>/dev/null |
            grep -vxF -f <(printf '%s\n' "${E2E_OTHER_WIDS[@]+"${E2E_OTHER_WIDS[@]}"}") | head -n 1 || true)
        [ -n "$wid" ] && break
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "no visible window titled /$regex/ within ${timeout} s"
        sleep 0.05
    done
    E2E_WID=$wid
    E2E_TITLES="$E2E_DIR/titles.$E2E_PROG_PID"
    # xprop prints the current title, then one line per change.
    stdbuf -oL xprop -spy -id "$E2E_WID" -notype WM_NAME >"$E2E_TITLES.raw" 2>/dev/null &
    E2E_SPY_PID=$!
    xdotool windowmove "$E2E_WID" 0 0
    deadline=$((SECONDS + E2E_WAIT_S))
    until [ "$(e2e_title_count)" -gt 0 ]; do
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "could not read the window's title"
        sleep 0.05
    done
}

# The titles recorded so far, in order, one a line, without xprop's decoration.
e2e_titles() {
    sed -n 's/^WM_NAME = "\(.*\)"$/\1/p' "$E2E_TITLES.raw" >"$E2E_TITLES"
    cat "$E2E_TITLES"
}

e2e_title_count() {
    e2e_titles | wc -l
}

e2e_last_title() {
    e2e_titles | tail -n 1
}

# e2e_wait_title REGEX [TIMEOUT_S]: waits until the window's latest title
# matches the extended regex; sets TITLE to it.
e2e_wait_title() {
    local regex=$1 timeout=${2:-10} deadline
    deadline=$((SECONDS + timeout))
    while :; do
        e2e_require_alive "while waiting for a title /$regex/"
        TITLE=$(e2e_last_title)
        [[ $TITLE =~ $regex ]] && return 0
        [ "$SECONDS" -lt "$deadline" ] ||
            e2e_fail "no title matching /$regex/ within ${timeout} s (last: '$TITLE')"
        sleep 0.05
    done
}

# e2e_parse_stats TITLE: sets FPS, PPS, RENDER_MS, PHYS_MS, OBJECTS, JOINTS;
# false when the title is not a statistics line.
e2e_parse_stats() {
    [[ $1 =~ $E2E_STATS_RE ]] || return 1
    FPS=${BASH_REMATCH[1]}
    PPS=${BASH_REMATCH[2]}
    RENDER_MS=${BASH_REMATCH[3]}
    PHYS_MS=${BASH_REMATCH[4]}
    OBJECTS=${BASH_REMATCH[5]}
    JOINTS=${BASH_REMATCH[6]}
}

# e2e_fresh_stats [TITLES] [TIMEOUT_S]: waits for the TITLES-th statistics
# title written from now on and sets TITLE to it, parsed with e2e_parse_stats.
# The counts of the first are those at its writing, after now; its rates may
# cover a period that began before now, those of the second do not.
e2e_fresh_stats() {
    local nth=${1:-1} timeout=${2:-10} start deadline
    start=$(e2e_title_count)
    deadline=$((SECONDS + timeout))
    while :; do
        e2e_require_alive "while waiting for a new title"
        [ "$(e2e_title_count)" -ge $((start + nth)) ] && break
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the title was not rewritten within ${timeout} s"
        sleep 0.05
    done
    TITLE=$(e2e_titles | sed -n "$((start + nth))p")
    e2e_parse_stats "$TITLE" || e2e_fail "title is not a statistics line: '$TITLE'"
}

# e2e_check_rate STEPS_PER_S WHAT: the statistics titles follow the frame
# rules for that step rate. Never more than one step a frame (PPS <= FPS). In
# a period whose frames outran its steps (PPS below FPS) the steps show the
# rate, unless that period also paid back a backlog or held a stall (a busy
# machine), so the next such period is looked at. Where every frame takes a
# step (PPS equals FPS within 2), frames are slower than the rate or catching
# up; that alone proves the rate only when FPS stays below it.
e2e_check_rate() {
    local rate=$1 what=$2 tol=$(($1 / 30 + 2)) i slow=0
    for i in $(seq 15); do
        e2e_fresh_stats
        ((PPS <= FPS)) || e2e_fail "$what: PPS $PPS above FPS $FPS, more than one step in a frame"
        [ "$OBJECTS" = 0 ] && [ "$JOINTS" = 0 ] ||
            e2e_fail "$what: an empty field shows Objects $OBJECTS Joints $JOINTS"
        if ((PPS < FPS - 2)); then
            if ((PPS >= rate - tol && PPS <= rate + tol)); then
                e2e_log "$what: PPS $PPS at FPS $FPS"
                return 0
            fi
            e2e_log "$what: PPS $PPS at FPS $FPS, a period with a backlog or a stall"
        elif ((FPS < rate - tol)); then
            slow=$((slow + 1))
            if ((slow >= 3)); then
                e2e_log "$what: frames slower than the rate, a step every frame (PPS $PPS, FPS $FPS)"
                return 0
            fi
        fi
    done
    e2e_fail "$what: no period showed $rate steps per second (last: PPS $PPS at FPS $FPS)"
}

# e2e_expect_counts OBJECTS JOINTS WHAT: a statistics title written from now
# on, within E2E_WAIT_S, shows exactly these counts (a busy program can take
# the input that changes them a frame or a period late).
e2e_expect_counts() {
    local deadline=$((SECONDS + E2E_WAIT_S)) seen=""
    while :; do
        e2e_fresh_stats 1 "$E2E_WAIT_S"
        [ "$OBJECTS" = "$1" ] && [ "$JOINTS" = "$2" ] && return 0
        seen="$seen $OBJECTS/$JOINTS"
        [ "$SECONDS" -lt "$deadline" ] ||
            e2e_fail "$3: expected Objects $1 Joints $2 within $E2E_WAIT_S s, titles showed Objects/Joints$seen"
    done
}

# e2e_stats_until CONDITION [TIMEOUT_S]: reads each statistics title written
# from now on until the bash CONDITION (evaluated, on FPS, PPS, OBJECTS ...)
# holds for one; false when none has within TIMEOUT_S (default E2E_WAIT_S),
# the figures then those of the last title.
e2e_stats_until() {
    local timeout=${2:-$E2E_WAIT_S} deadline
    deadline=$((SECONDS + timeout))
    while :; do
        e2e_fresh_stats 1 "$timeout"
        eval "$1" && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
    done
}

# e2e_settled_stats [TIMEOUT_S]: waits until two statistics titles in a row,
# written from now on, show the same Objects and Joints, and leaves the
# figures of the second: the counts once the program has taken all input sent
# so far.
e2e_settled_stats() {
    local timeout=${1:-$E2E_WAIT_S} deadline objects joints
    deadline=$((SECONDS + timeout))
    e2e_fresh_stats 1 "$timeout"
    while :; do
        objects=$OBJECTS joints=$JOINTS
        e2e_fresh_stats 1 "$timeout"
        [ "$OBJECTS" = "$objects" ] && [ "$JOINTS" = "$joints" ] && return 0
        [ "$SECONDS" -lt "$deadline" ] ||
            e2e_fail "the counts did not settle within $timeout s (last Objects $OBJECTS Joints $JOINTS)"
    done
}

# e2e_until [-t TIMEOUT_S] COMMAND...: runs COMMAND (in this shell, so it may
# set variables) every 0.1 s until it succeeds, or fails once TIMEOUT_S
# (default E2E_WAIT_S) have passed; the program, if one runs, must stay alive.
e2e_until() {
    local timeout=$E2E_WAIT_S deadline
    if [ "$1" = -t ]; then
        timeout=$2
        shift 2
    fi
    deadline=$((SECONDS + timeout))
    until "$@"; do
        [ -z "$E2E_PROG_PID" ] || e2e_require_alive "while waiting for: $*"
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# ---- geometry --------------------------------------------------------------

# e2e_window_size: sets WIN_W and WIN_H, pixels.
e2e_window_size() {
    local line
    WIN_W="" WIN_H=""
    while read -r line; do
        case $line in
            WIDTH=*) WIN_W=${line#WIDTH=} ;;
            HEIGHT=*) WIN_H=${line#HEIGHT=} ;;
        esac
    done < <(xdotool getwindowgeometry --shell "$E2E_WID")
    [ -n "$WIN_W" ] && [ -n "$WIN_H" ] || e2e_fail "could not read the window's size"
}

# e2e_px FX FY: sets PX and PY to the window pixel over field point (FX, FY)
# for the current window size (the field always fills the window).
e2e_px() {
    e2e_window_size
    read -r PX PY < <(awk -v fx="$1" -v fy="$2" -v w="$WIN_W" -v h="$WIN_H" \
        -v fw="$E2E_FIELD_W" -v fh="$E2E_FIELD_H" \
        'BEGIN { printf "%d %d\n", fx / (fw + 1) * w + 0.5, h - fy / (fh + 1) * h + 0.5 }')
}

# ---- input -----------------------------------------------------------------
# The program samples the modifier keys once per frame, so every change of
# keys or buttons is followed by a pause of several frame times.

E2E_STEP_S=0.2

e2e_key_down() {
    xdotool keydown "$1"
    E2E_HELD_KEYS+=("$1")
    sleep "$E2E_STEP_S"
}

e2e_key_up() {
    local k kept=()
    xdotool keyup "$1"
    for k in "${E2E_HELD_KEYS[@]}"; do [ "$k" = "$1" ] || kept+=("$k"); done
    E2E_HELD_KEYS=("${kept[@]+"${kept[@]}"}")
    sleep "$E2E_STEP_S"
}

e2e_forget_button() {
    local b kept=()
    for b in "${E2E_HELD_BUTTONS[@]}"; do [ "$b" = "$1" ] || kept+=("$b"); done
    E2E_HELD_BUTTONS=("${kept[@]+"${kept[@]}"}")
}

# e2e_click BUTTON X Y [HOLD_S]: moves there with no button down, presses,
# holds and releases. The program acts on a button held at a frame's start: a
# busy one can take a press and its release together, between two frames, and
# act on neither. So, once a window is watched, the button stays down beyond
# HOLD_S until a statistics title has been written after the press, and a few
# frame times more: by then a frame has begun with it down, unless the program
# stalled all that time. The statistics figures are then that title's.
e2e_click() {
    E2E_HELD_BUTTONS+=("$1")
    xdotool mousemove "$2" "$3" sleep 0.05 mousedown "$1" sleep "${4:-0.1}"
    if [ -n "$E2E_TITLES" ]; then
        e2e_fresh_stats 1 "$E2E_WAIT_S"
        sleep "$E2E_STEP_S"
    fi
    xdotool mouseup "$1" sleep 0.05
    e2e_forget_button "$1"
}

# e2e_sweep BUTTON X1 Y1 X2 Y2 [STEP_PX] [PAUSE_S]: presses BUTTON at (X1, Y1),
# moves in steps of at most STEP_PX, pausing PAUSE_S after each, to (X2, Y2)
# and releases there. The moves are one xdotool call: each call costs some
# 30 ms of its own. The program acts once a frame, at the pointer's place
# then: once a window is watched, the press is held at (X1, Y1) until a
# statistics title has been written after it (as e2e_click does), and each
# pause, and the hold at (X2, Y2), lasts at least one and a half frame times
# by that title's frame rate, so that every step is seen on a busy machine.
e2e_sweep() {
    local button=$1 x1=$2 y1=$3 x2=$4 y2=$5 step=${6:-8} pause=${7:-0.02} n i end=$E2E_STEP_S
    E2E_HELD_BUTTONS+=("$button")
    xdotool mousemove "$x1" "$y1" sleep 0.05 mousedown "$button" sleep "$E2E_STEP_S"
    if [ -n "$E2E_TITLES" ]; then
        e2e_fresh_stats 1 "$E2E_WAIT_S"
        sleep "$E2E_STEP_S"
        read -r pause end < <(awk -v p="$pause" -v e="$end" -v f="$FPS" 'BEGIN {
            t = f > 0 ? 1.5 / f : 0.5; if (t > 0.5) t = 0.5
            printf "%.3f %.3f\n", (p > t ? p : t), (e > 2 * t ? e : 2 * t) }')
    fi
    local args=()
    n=$(awk -v a="$x1" -v b="$y1" -v c="$x2" -v d="$y2" -v s="$step" \
        'BEGIN { print int(sqrt((c - a) ^ 2 + (d - b) ^ 2) / s) + 1 }')
    for ((i = 1; i <= n; i++)); do
        args+=(mousemove $((x1 + (x2 - x1) * i / n)) $((y1 + (y2 - y1) * i / n)) sleep "$pause")
    done
    args+=(sleep "$end" mouseup "$button" sleep "$E2E_STEP_S")
    xdotool "${args[@]}"
    e2e_forget_button "$button"
}

# ---- screenshots -----------------------------------------------------------

# e2e_screenshot FILE: the whole screen as PNG (the window is at 0 0).
e2e_screenshot() {
    xwd -root -silent | /usr/bin/convert xwd:- "$1" || e2e_fail "screenshot into $1 failed"
}

# e2e_count_colour FILE HEX X Y W H: pixels of exactly colour HEX (RRGGBB) in
# the W x H region whose top left pixel is (X, Y).
e2e_count_colour() {
    local file=$1 hex=$2 x=$3 y=$4 w=$5 h=$6
    [ "$x" -ge 0 ] || { w=$((w + x)); x=0; }
    [ "$y" -ge 0 ] || { h=$((h + y)); y=0; }
    [ "$w" -gt 0 ] && [ "$h" -gt 0 ] || { echo 0; return 0; }
    /usr/bin/convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -format %c histogram:info:- |
        awk -v want="#${hex^^}" '
            { for (i = 1; i <= NF; i++) if (toupper($i) == want) { sub(":", "", $1); n += $1 } }
            END { print n + 0 }'
}

# e2e_count_near FILE HEX X Y RADIUS_PX: colour HEX pixels in the square of
# half-side RADIUS_PX around pixel (X, Y).
e2e_count_near() {
    e2e_count_colour "$1" "$2" $(($3 - $5)) $(($4 - $5)) $((2 * $5 + 1)) $((2 * $5 + 1))
}

# ---- keys ------------------------------------------------------------------
# Keys reach the window that has the focus: e2e_focus gives it to the
# program's window, where it stays wherever the pointer goes afterwards.

e2e_focus() {
    xdotool windowfocus "$E2E_WID"
    sleep "$E2E_STEP_S"
}

# e2e_key KEY...: presses and releases each key in turn (xdotool's names:
# space, n, F1, Escape, shift+z), then waits a few frames.
e2e_key() {
    xdotool key --delay 60 "$@"
    sleep "$E2E_STEP_S"
}

# e2e_wait_exit [TIMEOUT_S]: waits for the program to end by itself; sets
# EXIT_STATUS to its exit status.
e2e_wait_exit() {
    local timeout=${1:-10} deadline
    deadline=$((SECONDS + timeout))
    while e2e_program_alive; do
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the program did not end within ${timeout} s"
        sleep 0.05
    done
    EXIT_STATUS=0
    wait "$E2E_PROG_PID" || EXIT_STATUS=$?
    E2E_PROG_PID=""
    e2e_stop_program
}

# e2e_window_shot FILE: the window alone as PNG.
e2e_window_shot() {
    e2e_window_size
    xwd -root -silent | /usr/bin/convert xwd:- -crop "${WIN_W}x${WIN_H}+0+0" +repage "$1" ||
        e2e_fail "screenshot into $1 failed"
}

# e2e_pixels_digest FILE: a digest of the image's pixels alone (a PNG file
# also holds its dates).
e2e_pixels_digest() {
    /usr/bin/convert "$1" rgb:- | md5sum | cut -d ' ' -f 1
}

# e2e_drag_fixed X1 Y1 X2 Y2 DONE_X DONE_Y: drags the fixed particle under
# window pixel (X1, Y1) with the left button towards pixel (X2, Y2), which may
# lie outside the window. A frame that comes late (a busy machine) can find
# the pointer farther than the particle's radius from it, and the particle
# stays where the last frame put it, somewhere on the path: then the drag is
# taken up again from there, up to four times, until a red particle shows
# near pixel (DONE_X, DONE_Y), or no red is left on the path inside the window.
e2e_drag_fixed() {
    local x1=$1 y1=$2 x2=$3 y2=$4 done_x=$5 done_y=$6 try n k sx sy red best best_k
    local shot="$E2E_DIR/drag.png"
    e2e_window_size
    for try in 1 2 3 4 5; do
        e2e_sweep 1 "$x1" "$y1" "$x2" "$y2" 2 0.02
        sleep 0.3
        e2e_screenshot "$shot"
        red=$(e2e_count_near "$shot" FF0000 "$done_x" "$done_y" 24)
        ((red > 20)) && return 0
        # The sample of the path, inside the window, with the most red near it.
        n=$(awk -v a="$x1" -v b="$y1" -v c="$x2" -v d="$y2" \
            'BEGIN { print int(sqrt((c - a) ^ 2 + (d - b) ^ 2) / 6) + 1 }')
        best=0 best_k=-1
        for ((k = 0; k <= n; k++)); do
            sx=$((x1 + (x2 - x1) * k / n)) sy=$((y1 + (y2 - y1) * k / n))
            ((sx >= 0 && sy >= 0 && sx < WIN_W && sy < WIN_H)) || continue
            red=$(e2e_count_near "$shot" FF0000 "$sx" "$sy" 6)
            ((red > best)) && best=$red best_k=$k
        done
        ((best_k >= 0)) || return 0
        e2e_log "drag: the particle was left behind; taken up again (try $try)"
        x1=$((x1 + (x2 - x1) * best_k / n)) y1=$((y1 + (y2 - y1) * best_k / n))
    done
}

# ---- programs with a config.ini of their own, colours at a field point -------

# e2e_program_with_config PROGRAM NAME TEXT: a copy of PROGRAM in a folder
# NAME of this script's own, beside a config.ini holding TEXT (with printf's
# escapes, such as \n); sets E2E_PROGRAM_COPY to the copy.
e2e_program_with_config() {
    mkdir -p "$E2E_DIR/$2"
    cp "$1" "$E2E_DIR/$2/brennic"
    printf "$3" >"$E2E_DIR/$2/config.ini"
    E2E_PROGRAM_COPY="$E2E_DIR/$2/brennic"
}

# e2e_colours_at FX FY [HALF_PX]: sets RED and GREEN to the pixels of each
# colour within HALF_PX (default 24) of the window pixel over field point
# (FX, FY), in a new screenshot.
e2e_colours_at() {
    local shot="$E2E_DIR/colours.png"
    e2e_px "$1" "$2"
    e2e_screenshot "$shot"
    RED=$(e2e_count_near "$shot" FF0000 "$PX" "$PY" "${3:-24}")
    GREEN=$(e2e_count_near "$shot" 00FF00 "$PX" "$PY" "${3:-24}")
}

# e2e_shift_click_until BUTTON X Y OBJECTS WHAT: a Shift+click held half a
# second at window pixel (X, Y), tried again (up to three times) while the
# title does not count OBJECTS: frames far apart on a busy machine can let a
# click pass unseen.
e2e_shift_click_until() {
    local try
    for try in 1 2 3; do
        e2e_key_down shift
        e2e_click "$1" "$2" "$3" 0.5
        e2e_key_up shift
        e2e_fresh_stats 2
        [ "$OBJECTS" = "$4" ] && return 0
        e2e_log "$5: Objects $OBJECTS after try $try"
    done
    e2e_fail "$5: expected Objects $4, the title shows Objects $OBJECTS"
}

# e2e_wait_line FILE TEXT [TIMEOUT_S]: waits until FILE (the program's
# standard output or error) holds the whole line TEXT.
e2e_wait_line() {
    local deadline=$((SECONDS + ${3:-10}))
    until grep -qxF "$2" "$1"; do
        e2e_require_alive "while waiting for the line '$2'"
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "no line '$2' in $1 (last: $(tail -n 1 "$1"))"
        sleep 0.05
    done
}

# e2e_launch [-t TIMEOUT_S] [--focus] PROGRAM WORKDIR [ARG...]: starts PROGRAM
# in WORKDIR with the arguments in E2E_ARGS, then the ARGs (for this start
# only), finds its window and waits for its first statistics title, within
# TIMEOUT_S each (without -t, 20 s for the window, 10 s for the title); with
# --focus, the window then takes the keys.
e2e_launch() {
    local window_s=20 title_s=10 focus=0
    while :; do
        case ${1:-} in
            -t) window_s=$2 title_s=$2; shift 2 ;;
            --focus) focus=1; shift ;;
            *) break ;;
        esac
    done
    # A local copy, which e2e_start_program sees in place of the global one.
    local E2E_ARGS=("${E2E_ARGS[@]+"${E2E_ARGS[@]}"}" "${@:3}")
    e2e_start_program "$1" "$2"
    e2e_find_window '^<<<' "$window_s"
    e2e_wait_title "$E2E_STATS_RE" "$title_s"
    [ "$focus" = 0 ] || e2e_focus
}

# e2e_steps_since START: sets STEPS to the physics steps the statistics
# titles after the START-th one (e2e_title_count taken earlier) count.
e2e_steps_since() {
    local title
    STEPS=0
    while read -r title; do
        e2e_parse_stats "$title" || e2e_fail "title is not a statistics line: '$title'"
        STEPS=$((STEPS + PPS))
    done < <(e2e_titles | tail -n +$(($1 + 1)))
}
