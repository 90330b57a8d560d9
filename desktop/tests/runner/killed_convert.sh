#!/bin/sh
# A fake engine killed in the middle of a conversion: it leaves its work folder, with the
# engine's owner marker and a partial copy, in the folder given by --work-dir.
for arg in "$@"; do
    case "$arg" in --work-dir=*) work="${arg#--work-dir=}" ;; esac
done
mkdir -p "$work/.convert-killed"
: > "$work/.convert-killed/.quorvel-own"
echo partial > "$work/.convert-killed/copy.parquet"
kill -s KILL $$
