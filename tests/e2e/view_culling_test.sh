#!/usr/bin/env bash
# Zoomed in, the program leaves out the particles and joints outside the
# view: the view probe draws a pile of 10 000 through zoomed and panned views,
# stretched and with keep_aspect, both ways, and every pair of pictures must
# agree pixel for pixel.
# Usage: BRENNIC_VIEW_PROBE=path/to/brennic_view_probe view_culling_test.sh [path/to/brennic]
source "$(dirname "$0")/lib.sh"

[ -x "${BRENNIC_VIEW_PROBE:-}" ] || e2e_fail "BRENNIC_VIEW_PROBE must name the probe"
probe=$(realpath "$BRENNIC_VIEW_PROBE")
e2e_start_xvfb
status=0
timeout 120 "$probe" >"$E2E_DIR/probe.out" 2>"$E2E_DIR/probe.err" || status=$?
cat "$E2E_DIR/probe.out"
[ "$status" = 0 ] || e2e_fail "the probe exited $status: $(grep -v ' 0 differ$' "$E2E_DIR/probe.out" | head -n 3) $(cat "$E2E_DIR/probe.err")"
[ "$(grep -c ' 0 differ$' "$E2E_DIR/probe.out")" = 64 ] ||
    e2e_fail "expected 64 views, each with no pixel differing"
e2e_pass "64 zoomed views drawn alike with and without what lies outside them"
