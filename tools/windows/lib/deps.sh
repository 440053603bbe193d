# shellcheck shell=bash disable=SC2154 # build.sh, which sources this file, sets the names used here
# Recipes for the libraries the Windows build links, each cross-built from Debian's source
# package into one static prefix. Sourced by build.sh after common.sh; each recipe gets the
# unpacked source folder and installs into $deps_prefix.

cmake_cross() {
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$qm_root/tools/windows/toolchain.cmake" \
    -DQM_WINDOWS_PREFIXES="$deps_prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$build.configure.log" ||
    { tail -30 "$build.configure.log"; die "configuring $(basename "$source")"; }
  cmake --build "$build" -j "$qm_jobs" >"$build.build.log" ||
    { tail -40 "$build.build.log"; die "building $(basename "$source")"; }
  cmake --install "$build" >/dev/null || die "installing $(basename "$source")"
}

build_zstd() {
  cmake_cross "$1/build/cmake" "$2" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF
}

# brotli 1.0.9 always builds DLLs too and names its static libraries *-static.a: keep only the
# static ones under the usual names, and let the .pc files name brotlicommon after the others.
build_brotli() {
  # Its old minimum CMake version would expand "@prefix@" in its .pc template as a variable.
  cmake_cross "$1" "$2" -DBROTLI_DISABLE_TESTS=ON -DBROTLI_BUNDLED_MODE=OFF \
    -DCMAKE_POLICY_DEFAULT_CMP0053=NEW
  local lib=$deps_prefix/lib name
  rm -f "$deps_prefix"/bin/libbrotli*.dll "$lib"/libbrotli*.dll.a "$deps_prefix"/bin/brotli.exe
  for name in common dec enc; do
    mv -f "$lib/libbrotli$name-static.a" "$lib/libbrotli$name.a"
  done
  sed -i 's/^Libs: \(.*\) -lbrotli\(dec\|enc\)$/Libs: \1 -lbrotli\2 -lbrotlicommon/' \
    "$lib"/pkgconfig/libbrotlidec.pc "$lib"/pkgconfig/libbrotlienc.pc
}

build_pcre2() {
  cmake_cross "$1" "$2" -DPCRE2_BUILD_PCRE2_8=OFF -DPCRE2_BUILD_PCRE2_16=ON \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_TESTS=OFF -DPCRE2_BUILD_PCRE2GREP=OFF \
    -DPCRE2_STATIC_CFLAG=-DPCRE2_STATIC
}

# The +dfsg source drops three generated tables: made again from perl and the Unicode data.
build_re2() {
  (cd "$1" && perl re2/make_perl_groups.pl >re2/perl_groups.cc &&
    python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc &&
    python3 re2/make_unicode_groups.py >re2/unicode_groups.cc) || die "generating re2's tables"
  cmake_cross "$1" "$2" -DRE2_BUILD_TESTING=OFF
  mkdir -p "$deps_prefix/lib/pkgconfig"
  cat >"$deps_prefix/lib/pkgconfig/re2.pc" <<PC
prefix=$deps_prefix
Name: re2
Description: RE2 regular expressions (static)
Version: ${2##*-}
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lre2
PC
}

# Schannel for TLS (the system's trust store and TLS stack), Windows' own IDN, the decoders the
# program asks servers for; no curl program.
build_curl() {
  cmake_cross "$1" "$2" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_ZLIB=ON -DCURL_BROTLI=ON -DCURL_ZSTD=ON -DUSE_WIN32_IDN=ON -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DZLIB_LIBRARY="/usr/$qm_triplet/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$qm_triplet/include"
  # curl lists brotlicommon before brotlidec, which a static link cannot resolve.
  local file
  for file in "$deps_prefix/lib/cmake/CURL/CURLTargets.cmake" "$deps_prefix/lib/pkgconfig/libcurl.pc"; do
    sed -i -E 's#([^;" ]*brotlicommon[^;" ]*)([;" ])([^;" ]*brotlidec[^;" ]*)#\3\2\1#' "$file"
  done
}

build_googletest() {
  cmake_cross "$1" "$2" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
}

# OpenSSL only for the test servers' HTTPS (the program itself speaks TLS through Schannel).
build_openssl() {
  local build=$2
  rm -rf "$build"
  cp -a "$1" "$build"
  (cd "$build" && ./Configure mingw64 --cross-compile-prefix="$qm_triplet-" \
    --prefix="$deps_prefix" --libdir=lib no-shared no-tests no-dso no-engine \
    no-legacy no-ui-console >"$build.configure.log" 2>&1) ||
    { tail -30 "$build.configure.log"; die "configuring openssl"; }
  (cd "$build" && make -s -j "$qm_jobs" build_libs >"$build.build.log" 2>&1 &&
    make -s install_dev >>"$build.build.log" 2>&1) ||
    { tail -40 "$build.build.log"; die "building openssl"; }
}

# cpp-httplib, header-only: the test servers compile it themselves, with the features Debian's
# Linux build has, over Winsock and the static OpenSSL above.
build_cpp_httplib() {
  install -D -m 644 "$1/httplib.h" "$deps_prefix/include/httplib.h"
  cat >"$deps_prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$deps_prefix
Name: cpp-httplib
Description: HTTP and HTTPS server and client (header-only)
Version: 0.11.4
Requires: openssl zlib libbrotlicommon libbrotlidec libbrotlienc
Cflags: -I\${prefix}/include -DCPPHTTPLIB_OPENSSL_SUPPORT -DCPPHTTPLIB_ZLIB_SUPPORT -DCPPHTTPLIB_BROTLI_SUPPORT
Libs: -lws2_32 -lcrypt32
PC
}
