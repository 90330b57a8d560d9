#!/bin/sh
# A fake engine that starts a worker of its own, as the engine starts its read worker: the
# worker writes its process id to FAKE_PID_FILE and sleeps; the engine waits for it.
sh -c 'echo $$ > "$FAKE_PID_FILE"; exec sleep 300' &
wait
