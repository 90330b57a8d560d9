#!/bin/sh
# The real engine, counted: every start adds a line to FAKE_COUNT_FILE.
echo run >> "$FAKE_COUNT_FILE"
exec "$REAL_ENGINE" "$@"
