#!/bin/sh
# A fake engine that hangs: it writes its process id to FAKE_PID_FILE and sleeps.
echo $$ > "$FAKE_PID_FILE"
exec sleep 300
