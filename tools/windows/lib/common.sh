# shellcheck shell=bash
# Shared by the Windows build and test scripts: messages, the cache folders, Debian's source
# packages. Sourced, never run.

# The steps print what they do; a failure names the step it happened in.
qm_step_name="setting up"
step() {
  qm_step_name=$1
  printf '\n==> %s  [%s]\n' "$1" "$(date +%H:%M:%S)"
}
die() {
  printf 'tools/windows: %s failed: %s\n' "$qm_step_name" "$*" >&2
  exit 1
}
trap 'printf "tools/windows: %s failed (line %s: %s)\n" "$qm_step_name" "$LINENO" "$BASH_COMMAND" >&2' ERR

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages named, those that are missing.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}" >/dev/null
}

# shellcheck disable=SC2034 # used by the scripts that source this file
qm_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
# shellcheck disable=SC2034
qm_cache=${QM_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmarsh/windows}
# shellcheck disable=SC2034
qm_jobs=${QM_JOBS:-$(nproc)}
# shellcheck disable=SC2034
qm_triplet=x86_64-w64-mingw32
# shellcheck disable=SC2034
qm_build=$qm_root/build/windows

# Source packages: the newest version Debian serves (security fixes included); for an exact match
# (Qt, whose host tools must be the same version) the version given. Needs a deb-src entry
# (with_source_index). Prints "package version" of what was downloaded into the cache.
download_source() {
  local package=$1 wanted=${2:-} listed v
  if [[ -z $wanted ]]; then
    listed=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p')
    [[ -n $listed ]] || die "Debian serves no source package $package"
    for v in $listed; do
      if [[ -z $wanted ]] || dpkg --compare-versions "$v" gt "$wanted"; then wanted=$v; fi
    done
  fi
  local fresh
  fresh=$(mktemp -d "$qm_cache/fetch.XXXXXX")
  # apt-get's own messages are kept but for its note that root downloads unsandboxed.
  (cd "$fresh" && { apt-get source -qq --download-only "$package=$wanted" 2>&1 | grep -v unsandboxed; }) || true
  local dsc
  dsc=$(find "$fresh" -maxdepth 1 -name "${package}_*.dsc" | head -1)
  [[ -n $dsc ]] || { rm -rf "$fresh"; die "apt-get source $package=$wanted"; }
  local got
  got=$(sed -n 's/^Version: //p' "$dsc" | head -1)
  mkdir -p "$qm_cache/downloads"
  mv -f "$fresh"/* "$qm_cache/downloads/"
  rm -rf "$fresh"
  echo "$package $got"
}

# A deb-src entry of our own beside the machine's entries (same mirrors, suites and components),
# present only while the commands given run.
with_source_index() {
  local list=/etc/apt/sources.list.d/quillmarsh-windows-src.sources
  local machine=/etc/apt/sources.list.d/debian.sources
  [[ -f $machine ]] || die "no $machine to take the mirror from"
  sed -n '/^Types:/,$p' "$machine" | sed 's/^Types:.*/Types: deb-src/' | as_root tee "$list" >/dev/null
  # The entry goes again however the commands end.
  (
    trap 'as_root rm -f "$list"; as_root apt-get update -qq || true' EXIT
    as_root apt-get update -qq || die "apt-get update with a deb-src entry"
    "$@"
  )
}

# Unpacks package=version (downloaded with apt-get source, hashes checked by apt, Debian's
# patches applied) into $2 and prints the folder's path.
unpack_source() {
  local spec=$1 into=$2 downloads=$qm_cache/downloads
  mkdir -p "$downloads" "$into"
  local package=${spec%%=*} version=${spec#*=}
  local dsc_version=${version#*:}
  local dsc=$downloads/${package}_${dsc_version}.dsc
  if [[ ! -f $dsc ]]; then
    (cd "$downloads" && apt-get source -qq --download-only "$spec" 2>&1 | grep -v unsandboxed) ||
      [[ -f $dsc ]] || die "apt-get source $spec"
  fi
  local folder=$into/$package
  rm -rf "$folder"
  dpkg-source --no-check -x "$dsc" "$folder" >/dev/null || die "unpacking $dsc"
  echo "$folder"
}
