#!/usr/bin/env bash
# A threads setting above the CPUs the program may run on is held to them,
# and standard error says so in one line at start-up; one within them, and
# the automatic setting, say nothing.
# Usage: threads_held_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
cpus=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)  # the affinity mask, as the program counts

# run CASE THREADS: the program with that setting, from a folder of its own,
# until its statistics show; sets ERR_TEXT to the lines of its standard error.
run() {
    mkdir -p "$E2E_DIR/$1"
    cp "$program" "$E2E_DIR/$1/brennic"
    printf '[phys]\nthreads=%s\n' "$2" >"$E2E_DIR/$1/config.ini"
    e2e_launch -t 30 "$E2E_DIR/$1/brennic" "$E2E_DIR/$1"
    e2e_fresh_stats 1 30
    ERR_TEXT=$(cat "$E2E_ERR")
    e2e_stop_program
}

run above 4096
expected="threads=4096 is more than the usable CPUs ($cpus), using threads=$cpus"
[ "$ERR_TEXT" = "$expected" ] || e2e_fail "threads=4096 on $cpus CPUs: standard error '$ERR_TEXT', not '$expected'"
e2e_log "threads=4096: '$ERR_TEXT'"

run within "$cpus"
[ -z "$ERR_TEXT" ] || e2e_fail "threads=$cpus: standard error '$ERR_TEXT'"
run automatic 0
[ -z "$ERR_TEXT" ] || e2e_fail "threads=0: standard error '$ERR_TEXT'"
e2e_pass
