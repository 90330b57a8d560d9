#!/bin/sh
# A fake engine that reports progress and ends in the middle of its last line.
printf 'step 1 of 3\n\nstep 2 of 3\nstep 3 of'
exit 0
