#!/usr/bin/env bash
# Installs the built pcspk into a scratch prefix, or builds its Debian package and unpacks that into
# a scratch root, and checks what a user gets: the tool runs from there and knows its version,
# TUNE.EXE and the demo sound sit in share/pcspk, the modules in lib/pcspk are found (--png draws a
# picture, --play gets as far as the sound output) while the tool itself does not load their
# libraries, the manual page renders and names every option of every command, and bash completion
# offers the commands, each command's options, file names and the words an option takes. The
# installed binaries are stripped. The package carries the copyright and changelog, and lintian
# finds no error in it.
#
# check_install.sh prefix|deb BUILD_DIR VERSION TUNE_EXE
set -euo pipefail
mode=$1 build=$2 version=$3 tune=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case $mode in
  prefix)
    root=$scratch/prefix
    cmake --install "$build" --strip --prefix "$root" >/dev/null  # as the README says
    ;;
  deb)
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
    deb=("$scratch"/package/pcspk_"$version"_*.deb)
    [ -f "${deb[0]}" ] || fail "no pcspk_${version}_ARCH.deb in $(ls "$scratch/package")"
    [ "$(dpkg-deb -f "${deb[0]}" Package)" = pcspk ] || fail "package name"
    [ "$(dpkg-deb -f "${deb[0]}" Version)" = "$version" ] || fail "package version"
    depends=$(dpkg-deb -f "${deb[0]}" Depends)
    for lib in libsndfile1 libsoxr0 libcapstone4 libsdl2 libcairo2; do  # Unicorn is linked in; SDL2, cairo by the modules
      [[ $depends == *$lib* ]] || fail "Depends lacks $lib: $depends"
    done
    # Debian's own checks: no error (the two empty maintainer scripts, which keep CPack from calling
    # ldconfig for modules no other program links, are warnings).
    findings=$(lintian --fail-on error "${deb[0]}" 2>&1) || fail "lintian: $findings"
    dpkg -x "${deb[0]}" "$scratch/root"
    root=$scratch/root/usr
    ;;
  *) fail "unknown mode $mode" ;;
esac

pcspk=$root/bin/pcspk
[ -x "$pcspk" ] || fail "no bin/pcspk"
for binary in "$pcspk" "$root"/lib/pcspk/pcspk-{picture,play}.so; do
  [ -f "$binary" ] || fail "no ${binary#"$root"/}"
  ! readelf -S "$binary" | grep -q '\.symtab' || fail "${binary#"$root"/} still holds its symbol table (not stripped)"
done
! readelf -d "$pcspk" | grep -E 'NEEDED.*(cairo|fontconfig|SDL2|asound)' \
  || fail "bin/pcspk loads what only its modules need, at every start"
[ "$("$pcspk" --version)" = "pcspk $version" ] || fail "--version says $("$pcspk" --version)"
cmp -s "$root/share/pcspk/TUNE.EXE" "$tune" || fail "share/pcspk/TUNE.EXE is not the built one"
# The installed tool on its own: the player is inside it, the demo sound beside it.
(cd "$scratch" && "$pcspk" make "$root/share/pcspk/demo.wav" -o DEMO.EXE >/dev/null) || fail "make from the demo sound"
"$pcspk" info "$scratch/DEMO.EXE" | grep -q '"SOUND" found' || fail "info of the image made by the installed tool"
# Its modules, from lib/pcspk: a picture, and SDL reached (a driver that does not exist is the
# quick way to hear from it).
(cd "$scratch" && "$pcspk" run "$root/share/pcspk/TUNE.EXE" -o tune.wav --png tune.png >/dev/null) || fail "--png"
[[ $(file -b "$scratch/tune.png") == "PNG image data"* ]] || fail "--png wrote no picture: $(file -b "$scratch/tune.png")"
said=$(SDL_AUDIODRIVER=nonesuch "$pcspk" run "$root/share/pcspk/TUNE.EXE" --play 2>&1) && fail "--play without a driver"
[[ $said == *"cannot play the render: no audio output is available"* ]] || fail "--play: $said"

page=$root/share/man/man1/pcspk.1.gz
[ -f "$page" ] || fail "no share/man/man1/pcspk.1.gz"
text=$(MANWIDTH=200 man -l "$page" 2>&1) || fail "man -l failed: $text"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "PCSPK MAKE" "PCSPK INFO" "PCSPK RUN" "EXIT STATUS" FILES; do
  grep -q "^$section" <<<"$text" || fail "the manual page has no $section section"
done
for command in make info run; do
  for option in $("$pcspk" "$command" --help | grep -oE -- '^ +(-[a-zA-Z],)?--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+'); do
    grep -q -- "$option" <<<"$text" || fail "the manual page does not name $command's $option"
  done
done

for doc in copyright changelog.gz; do
  [ -f "$root/share/doc/pcspk/$doc" ] || fail "no share/doc/pcspk/$doc"
done
grep -q '^License: GPL-2+' "$root/share/doc/pcspk/copyright" || fail "share/doc/pcspk/copyright names no GPL-2+"

completion=$root/share/bash-completion/completions/pcspk
[ -f "$completion" ] || fail "no share/bash-completion/completions/pcspk"
complete_words() {  # the words bash completion offers for the command line "$@", the last one being typed
  (cd "$scratch" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _pcspk; printf "%s\n" "${COMPREPLY[@]}"' \
     sh "$completion" "$@")
}
[ "$(complete_words pcspk '' | grep -xE 'make|info|run' | sort | tr '\n' ' ')" = "info make run " ] \
  || fail "completion of the command: $(complete_words pcspk '')"
[ "$(complete_words pcspk r)" = run ] || fail "completion of 'r': $(complete_words pcspk r)"
for command in make info run; do
  offered=$(complete_words pcspk "$command" --)
  for option in $("$pcspk" "$command" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -qx -- "$option" <<<"$offered" || fail "completion of $command -- lacks $option"
  done
done
[ "$(complete_words pcspk make -o DEM)" = DEMO.EXE ] || fail "-o completes file names: $(complete_words pcspk make -o DEM)"
[ "$(complete_words pcspk info DEM)" = DEMO.EXE ] || fail "an IMAGE completes to file names"
[ -z "$(complete_words pcspk make --rate 1)" ] || fail "--rate offers no files"
[ "$(complete_words pcspk run X.EXE --speaker '' | sort | tr '\n' ' ')" = "cone flat " ] \
  || fail "--speaker offers its values: $(complete_words pcspk run X.EXE --speaker '')"
[ "$(complete_words pcspk run X.EXE --machine 386 | sort | tr '\n' ' ')" = "386dx-33 386sx-16 " ] \
  || fail "--machine offers the machines: $(complete_words pcspk run X.EXE --machine 386)"
echo "pcspk installed ($mode) in $root: version, share/pcspk, manual page and completion as expected"
