# shellcheck shell=bash disable=SC2154 # build.sh, which sources this file, sets the names used here
# Qt's base module for Windows, cross-built from Debian's qt6-base source with the host tools of
# Debian's own Qt (moc, rcc, uic from qt6-base-dev-tools, the same version). Only what the program
# and its tests use: Core, Gui, Widgets, Test and the windows platform plugin. Qt stays a set of
# DLLs (its licence asks that of a program that does not ship its own object files); the
# compiler's runtimes are linked into them. Sourced by build.sh.

build_qtbase() {
  local source=$1 build=$2
  local patch
  for patch in "$qm_root"/tools/windows/patches/qtbase-*.patch; do
    patch -d "$source" -p1 -s <"$patch" || die "applying $(basename "$patch")"
  done
  local features=(
    # Modules nobody here uses.
    sql network xml dbus concurrent printsupport opengl vulkan
    # Image formats beyond PNG, and input Windows' platform plugin would need wintab.h for (the
    # dfsg source drops it).
    jpeg gif ico tabletevent
    # Debian's host rcc and the static-only zstd: resources stay zlib-compressed.
    zstd
    # Tools and parts only a Qt developer runs.
    androiddeployqt macdeployqt windeployqt qmake sql-sqlite testlib_selfcover
  )
  local off=() feature
  for feature in "${features[@]}"; do off+=("-DFEATURE_${feature//-/_}=OFF"); done
  cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$qm_root/tools/windows/toolchain.cmake" \
    -DQM_WINDOWS_PREFIXES="$qt_prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DQT_GENERATE_SBOM=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_pkg_config=OFF -DINPUT_opengl=no "${off[@]}" >"$build.configure.log" 2>&1 ||
    { tail -40 "$build.configure.log"; die "configuring qtbase"; }
  grep -E '^(Qt is now configured|-- Configuring done)' "$build.configure.log" || true
  echo "building qtbase (about half an hour on two cores)"
  cmake --build "$build" -j "$qm_jobs" >"$build.build.log" 2>&1 ||
    { tail -40 "$build.build.log"; die "building qtbase"; }
  # Without symbols: Qt's DLLs travel with the program.
  cmake --install "$build" --strip >/dev/null || die "installing qtbase"
}
