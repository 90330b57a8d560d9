#!/bin/sh
# A fake engine that never stops writing, to standard error with FAKE_STREAM=err.
if [ "$FAKE_STREAM" = err ]; then exec yes 'flooding standard error with one line after another' >&2; fi
exec yes 'flooding standard output with one line after another'
