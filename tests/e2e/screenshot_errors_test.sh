#!/usr/bin/env bash
# A screenshot that cannot be written: the line names the system's reason and
# no part of a PNG is left. The window is the screenshot probe's; the writes
# fail on a file size limit (ulimit -f), and in a folder the user may not
# write to. A window of no area says so and writes nothing.
# Usage: BRENNIC_MAKE_SCENE=path/to/brennic_make_scene
#        BRENNIC_SCREENSHOT_PROBE=path/to/brennic_screenshot_probe screenshot_errors_test.sh [path/to/brennic]
source "$(dirname "$0")/lib.sh"

[ -x "${BRENNIC_MAKE_SCENE:-}" ] || e2e_fail "BRENNIC_MAKE_SCENE must name the scene tool"
[ -x "${BRENNIC_SCREENSHOT_PROBE:-}" ] || e2e_fail "BRENNIC_SCREENSHOT_PROBE must name the probe"
make_scene=$(realpath "$BRENNIC_MAKE_SCENE")
probe=$(realpath "$BRENNIC_SCREENSHOT_PROBE")
e2e_start_xvfb
chmod 755 "$E2E_DIR"
scene=$E2E_DIR/chains.scene
"$make_scene" chains 44 "$scene" >/dev/null
chmod 644 "$scene"

# probe_fails CASE REASON [PREFIX...]: one shot from the folder CASE fails
# with exactly one line naming REASON, and leaves the folder empty.
probe_fails() {
    local case=$1 reason=$2 status=0 line
    shift 2
    (cd "$E2E_DIR/$case" && exec "$@" timeout 30 "$probe" "$scene" 640 480 1) \
        >"$E2E_DIR/$case.out" 2>"$E2E_DIR/$case.err" || status=$?
    [ "$status" = 1 ] || e2e_fail "$case: the probe exited $status: $(cat "$E2E_DIR/$case.err")"
    [ ! -s "$E2E_DIR/$case.out" ] || e2e_fail "$case: standard output: $(cat "$E2E_DIR/$case.out")"
    mapfile -t lines <"$E2E_DIR/$case.err"
    [ "${#lines[@]}" = 1 ] || e2e_fail "$case: expected one line: $(cat "$E2E_DIR/$case.err")"
    line=${lines[0]}
    [[ $line =~ ^Could\ not\ save\ screenshot\ brennic-[0-9]{8}-[0-9]{6}\.png:\ (.*)$ ]] ||
        e2e_fail "$case: line '$line'"
    [ "${BASH_REMATCH[1]}" = "$reason" ] || e2e_fail "$case: reason '${BASH_REMATCH[1]}', expected '$reason'"
    [ -z "$(ls -A "$E2E_DIR/$case")" ] || e2e_fail "$case: the folder holds: $(ls -A "$E2E_DIR/$case")"
    e2e_log "$case: $line"
}

# A write cut off by the file size limit, past the PNG's first block. The
# signal the limit sends is ignored, as a full disk sends none.
mkdir "$E2E_DIR/size_limit"
probe_fails size_limit "File too large" bash -c 'trap "" XFSZ; ulimit -f 1; exec "$@"' limit

# A folder the user may not write to (root writes anywhere: run as nobody).
mkdir "$E2E_DIR/read_only"
chmod 555 "$E2E_DIR/read_only"
if [ "$(id -u)" = 0 ]; then
    probe_fails read_only "Permission denied" setpriv --reuid=65534 --regid=65534 --clear-groups
else
    probe_fails read_only "Permission denied"
fi

# A window with no width or no height: one line saying so, and no file.
for size in "0 480" "640 0"; do
    mkdir "$E2E_DIR/no_area"
    status=0
    (cd "$E2E_DIR/no_area" && exec timeout 30 "$probe" "$scene" $size 1) >"$E2E_DIR/no_area.out" \
        2>"$E2E_DIR/no_area.err" || status=$?
    [ "$status" = 1 ] || e2e_fail "$size: the probe exited $status: $(cat "$E2E_DIR/no_area.err")"
    [ "$(cat "$E2E_DIR/no_area.out" "$E2E_DIR/no_area.err")" = \
        "Could not save a screenshot: the window has no area" ] ||
        e2e_fail "$size: the probe wrote: $(cat "$E2E_DIR/no_area.out" "$E2E_DIR/no_area.err")"
    [ -z "$(ls -A "$E2E_DIR/no_area")" ] || e2e_fail "$size: the folder holds: $(ls -A "$E2E_DIR/no_area")"
    rmdir "$E2E_DIR/no_area"
done
e2e_pass
