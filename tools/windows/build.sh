#!/usr/bin/env bash
# Cross-builds Quillmarsh for 64-bit Windows into build/windows/: the program (quillmarsh.exe with
# Qt's DLLs and platform plugin beside it), every test program, the installer and the portable
# zip. Installs what it needs with apt-get; the libraries come from Debian's source packages
# (apt-get source) and are built once into a cache outside the clone, keyed by their versions,
# the compiler and the recipes, so later runs rebuild nothing of them.
#   QM_WINDOWS_CACHE  the cache folder (default ${XDG_CACHE_HOME:-~/.cache}/quillmarsh/windows)
#   QM_JOBS           parallel compile jobs (default: the number of cores)
set -Eeuo pipefail
shopt -s nullglob
# shellcheck source=tools/windows/lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=tools/windows/lib/deps.sh
source "$(dirname "$0")/lib/deps.sh"
# shellcheck source=tools/windows/lib/qtbase.sh
source "$(dirname "$0")/lib/qtbase.sh"
# shellcheck source=tools/windows/lib/package.sh
source "$(dirname "$0")/lib/package.sh"

step "tools"
need_packages mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  libz-mingw-w64-dev wine wine64 nsis unicode-data librsvg2-bin imagemagick zip \
  cmake ninja-build pkg-config dpkg-dev perl python3 patch qt6-base-dev qt6-base-dev-tools

# The libraries, in build order: a recipe name and Debian's source package.
libraries=(
  "zstd libzstd"
  "brotli brotli"
  "pcre2 pcre2"
  "re2 re2"
  "curl curl"
  "googletest googletest"
  "openssl openssl"
  "cpp_httplib cpp-httplib"
  "qtbase qt6-base"
)

step "source versions"
mkdir -p "$qm_cache"
# One clone at a time chooses, downloads and builds the libraries: clones on one machine share
# the cache.
exec 9>"$qm_cache/lock"
flock 9
versions_file=$qm_cache/versions
host_qt=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
# The versions chosen once stay (remove the file to take newer ones) while their sources are
# downloaded and Qt's is the host tools' version.
versions_current() {
  [[ -f $versions_file ]] || return 1
  local entry name package recorded
  for entry in "${libraries[@]}"; do
    read -r name package <<<"$entry"
    recorded=$(awk -v n="$name" '$1 == n {print $3}' "$versions_file")
    [[ -n $recorded ]] || return 1
    [[ -f $qm_cache/downloads/${package}_${recorded#*:}.dsc ]] || return 1
  done
  [[ $(awk '$1 == "qtbase" {print $3}' "$versions_file") == "$host_qt" ]]
}
resolve_and_download() {
  local entry name package got
  : >"$versions_file.new"
  for entry in "${libraries[@]}"; do
    read -r name package <<<"$entry"
    if [[ $name == qtbase ]]; then
      got=$(download_source "$package" "$host_qt")
      [[ $got == "$package $host_qt" ]] || die "qt6-base $host_qt (the host tools' version) is not served"
    else
      got=$(download_source "$package")
    fi
    echo "$name $got" >>"$versions_file.new"
  done
  mv "$versions_file.new" "$versions_file"
}
if ! versions_current; then
  with_source_index resolve_and_download
fi
column -t "$versions_file"
version_of() { awk -v n="$1" '$1 == n {print $2 "=" $3}' "$versions_file"; }

compiler=$("$qm_triplet-g++-posix" --version | head -1)
key_of() { printf '%s\n' "$@" | sha256sum | cut -c1-16; }
deps_key=$(key_of "$(grep -v '^qtbase ' "$versions_file" | awk '{print $1, $3}')" "$compiler" \
  "$(cat "$qm_root/tools/windows/lib/deps.sh" "$qm_root/tools/windows/toolchain.cmake")")
qt_key=$(key_of "$(version_of qtbase)" "$compiler" \
  "$(cat "$qm_root/tools/windows/lib/qtbase.sh" "$qm_root/tools/windows/toolchain.cmake" \
    "$qm_root"/tools/windows/patches/qtbase-*.patch)")
deps_prefix=$qm_cache/deps-$deps_key
qt_prefix=$qm_cache/qtbase-$qt_key
work=$qm_cache/work
mkdir -p "$deps_prefix" "$work"
# Builds for other keys (other versions, compiler or recipes) unused for two days are stale.
touch "$deps_prefix" "$qt_prefix" 2>/dev/null || true
find "$qm_cache" -maxdepth 1 \( -name 'deps-*' -o -name 'qtbase-*' \) -mtime +2 \
  ! -path "$deps_prefix" ! -path "$qt_prefix" -exec rm -rf {} +

# Each library once: a stamp in the prefix says it is there.
for entry in "${libraries[@]}"; do
  read -r name _ <<<"$entry"
  [[ $name == qtbase ]] && continue
  [[ -f $deps_prefix/.built-$name ]] && continue
  step "building $name ($(version_of "$name"))"
  source_dir=$(unpack_source "$(version_of "$name")" "$work/src")
  "build_$name" "$source_dir" "$work/build-$name"
  touch "$deps_prefix/.built-$name"
  rm -rf "$source_dir" "$work/build-$name"
done

if [[ ! -f $qt_prefix/.built ]]; then
  step "building qtbase ($(version_of qtbase))"
  source_dir=$(unpack_source "$(version_of qtbase)" "$work/src")
  rm -rf "$work/build-qtbase" "$qt_prefix"
  build_qtbase "$source_dir" "$work/build-qtbase"
  touch "$qt_prefix/.built"
  rm -rf "$source_dir" "$work/build-qtbase"
fi

flock -u 9

step "configuring the project"
mkdir -p "$qm_build"
# What an earlier configure found (library paths) names the libraries' folders: with other
# folders, it starts afresh.
fresh=()
if [[ $(cat "$qm_build/prefixes" 2>/dev/null) != "$deps_prefix;$qt_prefix" ]]; then fresh=(--fresh); fi
cmake "${fresh[@]}" -S "$qm_root" -B "$qm_build" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$qm_root/tools/windows/toolchain.cmake" \
  -DQM_WINDOWS_PREFIXES="$deps_prefix;$qt_prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM_BUILD_APP=ON -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCH=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  -DZLIB_USE_STATIC_LIBS=ON \
  ${QM_WERROR:+-DQM_WERROR=ON} >"$qm_build/configure.log" 2>&1 ||
  { tail -40 "$qm_build/configure.log"; die "cmake"; }
echo "$deps_prefix;$qt_prefix" >"$qm_build/prefixes"

step "building the project"
cmake --build "$qm_build" -j "$qm_jobs" || die "the build"
package_windows "$qt_prefix"
echo "Windows build ready in ${qm_build#"$qm_root"/}"
