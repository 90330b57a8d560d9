#!/bin/sh
# Stands in for the engine: writes its arguments and the variables the desktop sets to
# $QUORVEL_DUMP, one per line, and answers a recipe listing with an empty list.
{
  for arg in "$@"; do printf 'arg=%s\n' "$arg"; done
  printf 'QUORVEL_LANG=%s\n' "${QUORVEL_LANG-}"
  printf 'QUORVEL_RECIPES_DIR=%s\n' "${QUORVEL_RECIPES_DIR-<unset>}"
} >"$QUORVEL_DUMP"
[ "$1" = recipes ] && echo '[]'
exit 0
