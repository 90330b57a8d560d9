#!/bin/sh
# The real engine, started in company: logs "start <pid>" to FAKE_LOG and waits (at most
# ten seconds) until FAKE_PEERS engines have started, runs, then logs "end <pid>". Engines
# started one after the other therefore log start, end, start, end. With FAKE_HANG set it
# hangs instead of running.
echo "start $$" >> "$FAKE_LOG"
tries=0
while [ "$(grep -c '^start' "$FAKE_LOG")" -lt "${FAKE_PEERS:-1}" ] && [ $tries -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
if [ -n "$FAKE_HANG" ]; then exec sleep 300; fi
"$REAL_ENGINE" "$@"
code=$?
echo "end $$" >> "$FAKE_LOG"
exit $code
