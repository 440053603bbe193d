#!/usr/bin/env bash
# Builds the Windows cross-build (tools/windows/build.sh) and runs every test program of
# build/windows under wine through CTest: whatever `ctest -N` lists there, core and window tests
# alike, and the end-to-end scripts tests/windows/*.sh that tests/CMakeLists.txt registers (label
# "windows"). Headless (the tests' own QT_QPA_PLATFORM=offscreen), in a wine prefix made fresh
# under build/windows, inside a network namespace that has nothing but loopback: wineserver, which
# makes the programs' sockets, starts in there too. Ends with CTest's summary line.
#   QM_TEST_JOBS  tests run at once (default: half the cores, 1 to 6)
#   extra arguments go to ctest (e.g. -R HttpRequest, -L net)
set -Eeuo pipefail
# shellcheck source=tools/windows/lib/common.sh
source "$(dirname "$0")/lib/common.sh"

if [[ ${1:-} != --inside-namespace ]]; then
  "$qm_root/tools/windows/build.sh"

  step "network namespace"
  need_packages wine wine64 iproute2 util-linux
  # Root makes the namespace itself; anyone else maps themselves to root in a user namespace.
  namespace=(unshare -n)
  [[ $(id -u) -eq 0 ]] || namespace=(unshare -r -n)
  exec "${namespace[@]}" bash "$0" --inside-namespace "$@"
fi
shift

ip link set lo up || die "ip link set lo up"
[[ $(ip -o link show | grep -vc ': lo:') -eq 0 ]] || die "the namespace has more than loopback"

step "wine prefix"
export WINEDEBUG=-all WINEPREFIX=$qm_build/wineprefix
# A fresh prefix (wineboot, then waiting until its set-up has ended: programs started while it
# runs fail, OpenSSL's random source among them), with the CJK font the window tests measure
# their captions in, under the names of Windows' Chinese UI fonts.
# shellcheck source=tests/windows/lib/wine_prefix.sh
source "$qm_root/tests/windows/lib/wine_prefix.sh"
qm_new_wine_prefix "$WINEPREFIX" || die "making the wine prefix"

# The test programs find the DLLs of the cross-built libraries (Qt's) in their prefixes' bin
# folders; Qt finds its plugins beside them. Test discovery runs the programs with this
# environment too.
prefixes=$(sed -n 's/^QM_WINDOWS_PREFIXES:[A-Z]*=//p' "$qm_build/CMakeCache.txt")
WINEPATH=
IFS=';' read -ra prefix_list <<<"$prefixes"
for prefix in "${prefix_list[@]}"; do
  [[ -d $prefix/bin ]] && WINEPATH+="${WINEPATH:+;}Z:${prefix//\//\\}\\bin"
done
export WINEPATH

jobs=${QM_TEST_JOBS:-$(($(nproc) / 2))}
((jobs >= 1)) || jobs=1
((jobs <= 6)) || jobs=6
step "tests under wine (ctest -j$jobs)"
cd "$qm_build"
status=0
ctest -j "$jobs" --timeout 900 "$@" 2>&1 | tee "$qm_build/ctest.log" || status=$?

# Why each skipped test did not run, from the tests' own words (GTEST_SKIP's message, the line
# behind "Skipped").
log=$qm_build/Testing/Temporary/LastTest.log
if [[ -f $log ]] && grep -q '^\[  SKIPPED \]' "$log"; then
  echo
  echo "Skipped, and why:"
  awk '/^[0-9]+\/[0-9]+ Test: / {name = $3}
       skipped {print "  " name ": " $0; skipped = 0}
       /: Skipped$/ {skipped = 1}' "$log"
fi
# Nothing of this prefix keeps running once the tests are done.
wineserver -k 2>/dev/null || true
echo
grep -E '^[0-9]+% tests passed' "$qm_build/ctest.log" || echo "ctest listed no tests"
exit "$status"
