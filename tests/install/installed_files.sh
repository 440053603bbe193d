# shellcheck shell=bash
# Checks shared by the install tests: what an installed Quillmarsh holds under its prefix, and
# that the validators of the desktop accept it. Sourced; each check exits the test on failure.

app_id=io.github.quillmarsh.Quillmarsh

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The files under <prefix>, exactly: the program, the menu entry, the icon as SVG and three PNG
# sizes, the AppStream metadata — and nothing else (no test program, no benchmark, no library).
check_file_list() {
    local prefix=$1 actual expected
    actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
    expected=$(LC_ALL=C sort <<LIST
bin/quillmarsh
share/applications/$app_id.desktop
share/icons/hicolor/scalable/apps/$app_id.svg
share/icons/hicolor/48x48/apps/$app_id.png
share/icons/hicolor/128x128/apps/$app_id.png
share/icons/hicolor/256x256/apps/$app_id.png
share/metainfo/$app_id.metainfo.xml
LIST
)
    [[ $actual == "$expected" ]] ||
        fail "installed files differ from the expected list:$(diff <(echo "$expected") <(echo "$actual"))"
}

# Width and height of a PNG, from its header chunk.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'
}

check_icons() {
    local prefix=$1 size png
    for size in 48 128 256; do
        png=$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png
        [[ $(head -c 8 "$png" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a ]] || fail "$png is no PNG"
        [[ $(png_size "$png") == "${size}x$size" ]] || fail "$png is $(png_size "$png"), not ${size}x$size"
    done
    grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "the scalable icon is no SVG"
}

check_program() {
    local program=$1/bin/quillmarsh
    [[ -x $program ]] || fail "$program is not executable"
    [[ $(head -c 4 "$program" | od -An -c | tr -d ' ') == 177ELF ]] || fail "$program is no ELF program"
}

# A desktop-entry key's value in the [Desktop Entry] group.
desktop_key() {
    sed -n "s/^$2=//p" "$1" | head -n 1
}

# desktop-file-validate exits 0 on hints and warnings; only hints (notes on the required pair of
# main categories) are accepted here.
check_desktop_entry() {
    local prefix=$1 entry=$1/share/applications/$app_id.desktop report
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
    if grep -v ': hint: ' <<<"$report" | grep -q .; then
        fail "desktop-file-validate: $report"
    fi
    [[ -n $report ]] && echo "desktop-file-validate: $report"
    [[ $(desktop_key "$entry" Exec) == quillmarsh ]] || fail "Exec does not start the installed program"
    [[ $(desktop_key "$entry" Icon) == "$app_id" ]] || fail "Icon does not name the installed icon"
    [[ $(desktop_key "$entry" 'Name\[zh_CN\]') ]] || fail "the entry has no Chinese name"
    [[ $(desktop_key "$entry" Categories) == *Network\;* &&
        $(desktop_key "$entry" Categories) == *Utility\;* ]] || fail "the entry is not under Network and Utility"
}

# appstreamcli fails on errors and warnings; validate-tree also checks that the metadata's
# launchable names a desktop entry present in the tree. <tree> is the root holding the prefix.
check_metainfo() {
    local prefix=$1 tree=$2 metainfo=$1/share/metainfo/$app_id.metainfo.xml
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate rejects $metainfo"
    appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli validate-tree rejects $tree"
    grep -q "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
    grep -q '<release version="[0-9.]*"' "$metainfo" || fail "the metadata names no release"
}

# Every check of an installed prefix; <tree> is where validate-tree looks (the prefix itself, or
# the root of an unpacked package).
check_installed_prefix() {
    check_file_list "$1"
    check_program "$1"
    check_icons "$1"
    check_desktop_entry "$1"
    check_metainfo "$1" "${2:-$1}"
}
