#!/bin/sh
# A fake engine that writes what it is told and ends as it is told: FAKE_STDOUT and
# FAKE_STDERR are printed, FAKE_ARGS_FILE receives the arguments one per line, then it
# exits with FAKE_EXIT or kills itself with FAKE_SIGNAL. With FAKE_REPORT set it first
# prints its address-space limit (KiB), its process id and its process group.
[ -n "$FAKE_ARGS_FILE" ] && printf '%s\n' "$@" > "$FAKE_ARGS_FILE"
[ -n "$FAKE_ENV_FILE" ] && env > "$FAKE_ENV_FILE"
[ -n "$FAKE_REPORT" ] && echo "$(ulimit -v) $$ $(cut -d' ' -f5 /proc/$$/stat)"
[ -n "$FAKE_STDOUT" ] && printf '%s\n' "$FAKE_STDOUT"
[ -n "$FAKE_STDERR" ] && printf '%s\n' "$FAKE_STDERR" >&2
[ -n "$FAKE_SIGNAL" ] && kill -s "$FAKE_SIGNAL" $$
exit "${FAKE_EXIT:-0}"
