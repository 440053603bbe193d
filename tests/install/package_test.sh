#!/usr/bin/env bash
# `cpack -G DEB` makes a package that holds the installed files, depends on the packages of the
# libraries the program links, and whose unpacked program starts and shows its window.
# Usage: package_test.sh <build dir> <scratch dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/install/installed_files.sh
source "$here/installed_files.sh"
build=$1 scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$scratch/cpack.log")"
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == quillmarsh ]] || fail "the package is not named quillmarsh"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The package names alone, as " a, b, c, " (versions and alternatives' bars dropped).
depends_names=" $(sed 's/ ([^)]*)//g; s/ | /, /g' <<<"$depends"), "

# Each shared library the program needs must come from a package the .deb depends on.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for soname in $(objdump -p "$root/usr/bin/quillmarsh" | awk '$1 == "NEEDED" { print $2 }'); do
    owner=$(dpkg-query -S "*/$multiarch/$soname" 2>/dev/null | awk -F: 'NR == 1 { print $1 }') ||
        fail "no installed package holds $soname"
    [[ -n $owner ]] || fail "no installed package holds $soname"
    [[ $depends_names == *" $owner,"* ]] || fail "Depends lacks $owner (for $soname)"
done

check_installed_prefix "$root/usr" "$root"
class=$(desktop_key "$root/usr/share/applications/$app_id.desktop" StartupWMClass)
"$here/window_shows.sh" "$root/usr/bin/quillmarsh" "$class" "$scratch/run"
echo "package: all checks passed"
