# shellcheck shell=bash
# Sourced by the rows that run ours and the peer as processes in turn, round after round: the
# middle one of an odd count of numbers, and the wall time of one run.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[(NR + 1) / 2] }'
}

# Wall time of one run of a command, in nanoseconds, its output thrown away.
run_nanoseconds() {
  local started
  started=$(date +%s%N)
  "$@" >/dev/null
  echo $(($(date +%s%N) - started))
}
