#!/usr/bin/env bash
# V records a replay file: V, some painting into the falling pile, Space and
# V again; the file given as the argument plays the recording back and ends
# paused on the picture the recording ended on, pixel for pixel. Each V says
# what it did on the console; a folder that cannot be written is refused.
# Usage: replay_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_program_with_config "$program" bin '[graph]\nmax_fps=60\n'
mkdir -p "$E2E_DIR/run"
e2e_start_xvfb
e2e_launch --focus "$E2E_PROGRAM_COPY" "$E2E_DIR/run"

e2e_key 2
e2e_key v
e2e_until grep -q '^Recording brennic-[0-9]\{8\}-[0-9]\{6\}\.replay$' "$E2E_OUT" ||
    e2e_fail "V: no 'Recording' line (stdout: $(tail -n 1 "$E2E_OUT"))"
# Fixed particles painted across the field's middle, moving ones above them.
e2e_key_down shift
e2e_px 10 30
x1=$PX y1=$PY
e2e_px 70 30
e2e_sweep 1 "$x1" "$y1" "$PX" "$PY" 6
e2e_px 20 50
x1=$PX y1=$PY
e2e_px 60 50
e2e_sweep 3 "$x1" "$y1" "$PX" "$PY" 6
e2e_key_up shift
sleep 0.5
e2e_key space
e2e_stats_until '((PPS == 0))' || e2e_fail "paused: no title with PPS 0 (last PPS $PPS)"
e2e_key v
e2e_until grep -q '^Recorded brennic-.*\.replay: ' "$E2E_OUT" ||
    e2e_fail "V again: no 'Recorded' line (stdout: $(tail -n 1 "$E2E_OUT"))"
# The message line fades after 3 seconds; the picture then is the world's.
sleep 3.5
e2e_window_shot "$E2E_DIR/recorded.png"
recorded=$(e2e_pixels_digest "$E2E_DIR/recorded.png")
replay=$(cd "$E2E_DIR/run" && ls brennic-*.replay)
[ "$(echo "$replay" | wc -l)" = 1 ] || e2e_fail "not one replay file in the folder: $replay"
e2e_stop_program

E2E_ARGS=("$replay")
e2e_start_program "$E2E_PROGRAM_COPY" "$E2E_DIR/run"
e2e_find_window '^<<<'
e2e_until grep -q "^Playing $replay: " "$E2E_OUT" ||
    e2e_fail "no 'Playing' line for $replay (stdout: $(tail -n 1 "$E2E_OUT"))"
e2e_until -t 30 grep -q "^Played $replay" "$E2E_OUT" ||
    e2e_fail "the playback of $replay did not end (stdout: $(tail -n 1 "$E2E_OUT"))"
# same_picture: the window shows the recorded end, once the message has faded.
same_picture() {
    e2e_window_shot "$E2E_DIR/played.png"
    [ "$(e2e_pixels_digest "$E2E_DIR/played.png")" = "$recorded" ]
}
e2e_until same_picture || e2e_fail "the playback did not end on the recorded picture (played.png against recorded.png)"
e2e_fresh_stats
[ "$PPS" = 0 ] || e2e_fail "the playback ended, yet a title shows PPS $PPS"
e2e_log "$(grep '^Recorded ' "$E2E_DIR/stdout.0"); $(grep '^Played ' "$E2E_OUT")"
e2e_log "played back $replay: the recorded end picture, paused"
e2e_stop_program

# A folder the program may not write to (root writes anywhere: run as
# nobody): V says so, in the window too, and records nothing.
chmod 755 "$E2E_DIR" "$E2E_DIR/bin"
mkdir "$E2E_DIR/read_only"
chmod 555 "$E2E_DIR/read_only"
prefix=()
[ "$(id -u)" != 0 ] || prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups)
E2E_ARGS=()
e2e_start_program "$E2E_PROGRAM_COPY" "$E2E_DIR/read_only" "${prefix[@]+"${prefix[@]}"}"
e2e_find_window '^<<<'
e2e_wait_title "$E2E_STATS_RE" 10
e2e_focus
e2e_key v
e2e_until grep -q '^Could not record brennic-[0-9]\{8\}-[0-9]\{6\}\.replay: Permission denied$' "$E2E_ERR" ||
    e2e_fail "V in a folder that cannot be written: no refusal (stderr: $(tail -n 1 "$E2E_ERR"))"
[ -z "$(ls -A "$E2E_DIR/read_only")" ] || e2e_fail "a refused recording left $(ls -A "$E2E_DIR/read_only")"
e2e_pass
