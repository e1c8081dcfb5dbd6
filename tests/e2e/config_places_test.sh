#!/usr/bin/env bash
# The config lookup in the real program: a FIFO as the user's config.ini
# neither holds the start nor hides the system's config in $XDG_CONFIG_DIRS,
# and standard error names it once; the user's own file wins over the
# system's.
# Usage: config_places_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
mkdir -p "$E2E_DIR/bin" "$E2E_DIR/cwd" "$XDG_CONFIG_HOME/brennic" "$E2E_DIR/site/brennic"
# A copy with no config.ini beside it.
cp "$program" "$E2E_DIR/bin/brennic"
export XDG_CONFIG_DIRS="$E2E_DIR/empty-site:$E2E_DIR/site"
printf '[graph]\nmax_fps=60\n' >"$E2E_DIR/site/brennic/config.ini"

# The user's is a FIFO nothing writes to: passed over, the system's read.
mkfifo "$XDG_CONFIG_HOME/brennic/config.ini"
e2e_start_program "$E2E_DIR/bin/brennic" "$E2E_DIR/cwd"
e2e_find_window '^<<<'
e2e_check_rate 60 "max_fps=60 in \$XDG_CONFIG_DIRS past a FIFO"
want="config.ini: cannot read $XDG_CONFIG_HOME/brennic/config.ini: a FIFO; using $E2E_DIR/site/brennic/config.ini"
# The line comes before the window, so standard error is complete by now.
[ "$(cat "$E2E_ERR")" = "$want" ] || e2e_fail "standard error: '$(cat "$E2E_ERR")', expected '$want'"
e2e_stop_program

# The user's own file wins over the system's.
rm "$XDG_CONFIG_HOME/brennic/config.ini"
printf '[graph]\nmax_fps=30\n' >"$XDG_CONFIG_HOME/brennic/config.ini"
e2e_start_program "$E2E_DIR/bin/brennic" "$E2E_DIR/cwd"
e2e_find_window '^<<<'
e2e_check_rate 30 "max_fps=30 in \$XDG_CONFIG_HOME over the system's"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error is not empty: $(head -n 3 "$E2E_ERR")"
e2e_stop_program
e2e_pass
