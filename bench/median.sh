# shellcheck shell=bash
# Sourced by the rows that run ours and the peer as processes in turn, round after round: the
# middle one of an odd count of numbers.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[(NR + 1) / 2] }'
}
