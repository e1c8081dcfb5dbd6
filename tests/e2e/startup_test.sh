#!/usr/bin/env bash
# Start-up of the real program under Xvfb: the console banner, the first
# titles, config.ini read from beside the program (not the working folder),
# the step rate it sets, the default rate without it, an unusable value, and
# the failure without a display.
# Usage: startup_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb

# Copies of the program in folders of their own, started from a third folder
# that holds a config.ini of its own which must not be read.
mkdir -p "$E2E_DIR/with_config" "$E2E_DIR/no_config" "$E2E_DIR/unsafe" "$E2E_DIR/cwd"
for d in with_config no_config unsafe; do cp "$program" "$E2E_DIR/$d/brennic"; done
printf '[graph]\nmax_fps=60\n' >"$E2E_DIR/with_config/config.ini"
printf '[phys]\nmax_radius=0\n' >"$E2E_DIR/unsafe/config.ini"
printf '[graph]\nmax_fps=20\n' >"$E2E_DIR/cwd/config.ini"

# --- run 1: config.ini beside the program sets max_fps=60 -------------------
e2e_start_program "$E2E_DIR/with_config/brennic" "$E2E_DIR/cwd"
e2e_find_window '^<<<'
first=$(e2e_titles | head -n 1)
[ "$first" = "$E2E_INIT_TITLE" ] || [ "$first" = "$E2E_ZERO_TITLE" ] ||
    e2e_fail "first title is '$first', expected '$E2E_INIT_TITLE' or the all-zero statistics"
e2e_wait_title "$E2E_STATS_RE" 10

# The banner is read while the program runs: standard output must be flushed.
# Six complete lines (wc counts line ends: a block still in the buffer leaves
# the last line cut short, or the file empty).
lines=$(wc -l <"$E2E_OUT")
[ "$lines" = 6 ] && [ "$(tail -c 1 "$E2E_OUT" | od -An -c | tr -d ' ')" = '\n' ] ||
    e2e_fail "standard output holds $lines complete lines, expected 6: $(head -c 200 "$E2E_OUT")"
mapfile -t out <"$E2E_OUT"
[ "${out[0]}" = "Brennic v 1.04" ] || e2e_fail "banner line is '${out[0]}'"
[ "${out[1]}" = "OpenGL Info:" ] || e2e_fail "second line is '${out[1]}'"
labels=("- Vendor:     " "- Renderer:   " "- Version:    " "- Extensions: ")
for i in 0 1 2 3; do
    line=${out[$((i + 2))]}
    label=${labels[$i]}
    [ "${line:0:${#label}}" = "$label" ] || e2e_fail "line $((i + 3)) is '${line:0:40}', expected '$label...'"
    value=${line:${#label}}
    [[ $value =~ ^[^[:space:]] ]] || e2e_fail "line $((i + 3)) has no driver text after '$label'"
done
[[ ${out[5]} =~ GL_[A-Z]+_ ]] || e2e_fail "the extensions line names no GL extension"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error is not empty with a valid config.ini"

# Every title after the first is a statistics line of the exact format.
while read -r title; do
    [ "$title" = "$E2E_INIT_TITLE" ] || [[ $title =~ $E2E_STATS_RE ]] ||
        e2e_fail "title of unknown format: '$title'"
done < <(e2e_titles)
e2e_check_rate 60 "max_fps=60 beside the program"
e2e_stop_program

# --- run 2: no config.ini beside the program: 300 steps per second ----------
e2e_start_program "$E2E_DIR/no_config/brennic" "$E2E_DIR/cwd"
e2e_find_window '^<<<'
e2e_check_rate 300 "no config.ini"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error is not empty without config.ini"
e2e_stop_program

# --- run 3: an unusable value is replaced, with a warning -------------------
e2e_start_program "$E2E_DIR/unsafe/brennic" "$E2E_DIR/cwd"
e2e_find_window '^<<<'
e2e_fresh_stats
grep -q 'max_radius.*0.*2' "$E2E_ERR" ||
    e2e_fail "max_radius=0: no warning naming the key, the value and the replacement: $(cat "$E2E_ERR")"
[ "$(wc -l <"$E2E_ERR")" = 1 ] || e2e_fail "max_radius=0: expected one warning line"
# The replacement radius works: a particle can be laid and counted.
e2e_key_down shift
e2e_px 40 30
e2e_click 1 "$PX" "$PY"
e2e_key_up shift
e2e_expect_counts 1 0 "one fixed particle laid with max_radius replaced"
e2e_stop_program

# --- run 4: no display: one line of ours, exit status 1 ---------------------
for display in unset ":$((RANDOM % 1000 + 5000))"; do
    status=0
    if [ "$display" = unset ]; then
        env -u DISPLAY timeout 20 "$E2E_DIR/no_config/brennic" >"$E2E_DIR/nodisplay.out" \
            2>"$E2E_DIR/nodisplay.err" || status=$?
        shown="(DISPLAY is not set)"
    else
        DISPLAY=$display timeout 20 "$E2E_DIR/no_config/brennic" >"$E2E_DIR/nodisplay.out" \
            2>"$E2E_DIR/nodisplay.err" || status=$?
        shown="(DISPLAY=$display)"
    fi
    [ "$status" = 1 ] || e2e_fail "without a display ($display) the program exited $status, expected 1"
    [ "$(wc -l <"$E2E_DIR/nodisplay.err")" = 1 ] ||
        e2e_fail "without a display, standard error should be one line: $(cat "$E2E_DIR/nodisplay.err")"
    line=$(cat "$E2E_DIR/nodisplay.err")
    [[ $line == "brennic: no X display could be opened $shown"*"xvfb-run -a "* ]] ||
        e2e_fail "without a display ($display): '$line'"
    [ ! -s "$E2E_DIR/nodisplay.out" ] || e2e_fail "without a display, standard output is not empty"
done
e2e_log "no display: '$line'"

e2e_pass
