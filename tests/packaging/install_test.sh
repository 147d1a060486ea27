#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree as
# a user's system would see it:
#   - the installed veltrix-lookup finds its data through XDG_DATA_DIRS alone,
#     through the tree it sits in, and still after the tree has moved, and
#     renders an entry there through the renderer of its tree;
#   - the desktop entry, the AppStream data and the manual pages validate, and
#     every option each program's --help names is in its manual page;
#   - no installed file names the build or the source tree, and the moved
#     tree's veltrix-build compiles a dictd database and the children's sample
#     with both trees hidden and without espeak-ng;
#   - every program prints its version and licence, and the reader refuses an
#     unknown option;
#   - the bash completion offers headwords (also with blanks) and options.
#
#   install_test.sh BUILDDIR SAMPLESDIR
set -euo pipefail
build=$(cd "$1" && pwd -P)
samples=$(cd "$2" && pwd -P)
source=$(dirname "$samples")
scratch=$(mktemp -d /tmp/veltrix-install-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
# Nothing installed points back at where it was built.
found=$(grep -rlF -- "$source" "$prefix" || true)
[ -z "$found" ] || fail "installed files name the source or build tree ($source): $found"
# A build without its data directories gets the main sample, built by the
# installed compiler.
if [ -z "$(ls -A "$share/veltrix" 2>/dev/null)" ]; then
  "$prefix/bin/veltrix-build" "$samples"/main/*.vsrc -o "$share/veltrix/sample" >/dev/null
fi

# No hint but the XDG variables: nothing from the user's own environment. The
# sanitizers' options of a sanitizer build go through (its leak suppressions
# for system libraries above all: without them a leak report at exit loses the
# program's buffered output now and then).
sanitizer_options=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  [ -n "${!name:-}" ] && sanitizer_options+=("$name=${!name}")
done
run() { env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" \
        XDG_CONFIG_HOME="$scratch/config" "${sanitizer_options[@]}" "$@"; }
mkdir -p "$scratch/home" "$scratch/config" "$scratch/elsewhere"
cp "$prefix/bin/veltrix-lookup" "$scratch/elsewhere/"
lookup_alone=$scratch/elsewhere/veltrix-lookup

# Every dictionary we build has a whale.
first=whale
entry=$(run XDG_DATA_DIRS="$share" "$lookup_alone" "$first") ||
  fail "veltrix-lookup does not find the data through XDG_DATA_DIRS"
grep -qi "whale" <<<"$entry" || fail "the entry for '$first' does not name it: $entry"
listed=$(run XDG_DATA_DIRS="$share" "$lookup_alone" --list-dictionaries)
grep -q "^\* .*"$'\t'"$share/veltrix/" <<<"$listed" ||
  fail "--list-dictionaries does not mark a directory of $share/veltrix/"
# Without XDG_DATA_DIRS pointing there, the copy outside the tree finds nothing.
if run XDG_DATA_DIRS="$scratch/none" "$lookup_alone" "$first" >/dev/null 2>"$scratch/err"; then
  fail "found data without any hint"
fi
grep -q "Looked in: " "$scratch/err" || fail "the error does not name the places looked in"

# The installed program finds the tree it is in, also after the tree moved.
mv "$prefix" "$scratch/moved"
prefix=$scratch/moved
share=$prefix/share
run XDG_DATA_DIRS="$scratch/none" "$prefix/bin/veltrix-lookup" "$first" >/dev/null ||
  fail "the moved tree's veltrix-lookup does not find its own data"
# It draws through the renderer of its own tree, and loads no Qt itself.
run XDG_DATA_DIRS="$scratch/none" "$prefix/bin/veltrix-lookup" --png "$scratch/$first.png" "$first" ||
  fail "the moved tree's veltrix-lookup does not render an entry"
[ "$(head -c 4 "$scratch/$first.png" | tail -c 3)" = PNG ] || fail "--png wrote no PNG file"
libraries=$(run LD_TRACE_LOADED_OBJECTS=1 "$prefix/bin/veltrix-lookup")
if grep -q Qt <<<"$libraries"; then
  fail "veltrix-lookup loads Qt: $libraries"
fi

# The installed data directories' fonts are links to the system's copies.
for dir in "$share"/veltrix/*/; do
  [ -f "$dir/vurel.qvn" ] || [ -f "$dir/child.qvn" ] || continue
  for font in QVNPRO1.TTF QVNPRO2.TTF QVNSYM.TTF; do
    [ -L "$dir$font" ] && [ -f "$dir$font" ] || fail "$dir$font is no link to the installed font"
  done
done

# The moved tree's compiler with the build and source trees hidden (each
# replaced by an empty directory in a mount namespace of its own) and no
# espeak-ng on PATH: it compiles a dictd database and the children's sample,
# from its own fonts, without recordings, and says so once.
cp -r "$samples/children" "$scratch/children-source"
b64() {  # dictd's base-64 numbers
  local n=$1 digits=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ out=
  while :; do out=${digits:n%64:1}$out; n=$((n / 64)); [ $n -eq 0 ] && break; done
  printf %s "$out"
}
entries=("00-database-short" $'00-database-short\n     Install Test Words\n'
         "Whale" $'Whale \\Whale\\, n.\n   A very large sea mammal.\n'
         "Whale bird" $'Whale bird \\Whale bird\\, n.\n   A sea bird seen near whales.\n')
: >"$scratch/words.dict"
: >"$scratch/words.index"
for ((i = 0; i < ${#entries[@]}; i += 2)); do
  offset=$(stat -c %s "$scratch/words.dict")
  printf %s "${entries[i + 1]}" >>"$scratch/words.dict"
  printf '%s\t%s\t%s\n' "${entries[i]}" "$(b64 "$offset")" "$(b64 ${#entries[i + 1]})" \
    >>"$scratch/words.index"
done
mkdir -p "$scratch/nobin"
namespace=(--mount)
[ "$(id -u)" -eq 0 ] || namespace=(--user --map-root-user --mount)
hidden() {
  unshare "${namespace[@]}" sh -c 'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" &&
    shift 2 && exec "$@"' _ "$build" "$source" \
    env -i PATH="$scratch/nobin" HOME="$scratch/home" TMPDIR="$scratch" "$@"
}
if ! unshare "${namespace[@]}" true 2>/dev/null; then
  echo "SKIP: no mount namespace here (unshare ${namespace[*]}): the compiler is not run with the trees hidden"
else
  hidden /bin/sh -c '[ ! -e "$1/CMakeCache.txt" ] && [ ! -e "$2/CMakeLists.txt" ]' _ \
    "$build" "$source" || fail "the trees are not hidden"
  for form in dictd children; do
    if [ $form = dictd ]; then
      args=(--from-dictd "$scratch/words.index" "$scratch/words.dict" -o "$scratch/words")
    else
      args=(--children "$scratch"/children-source/*.vsrc -o "$scratch/children")
    fi
    hidden "$prefix/bin/veltrix-build" "${args[@]}" >"$scratch/out" 2>"$scratch/err" ||
      fail "the moved veltrix-build --$form with the trees hidden: $(cat "$scratch/out" "$scratch/err")"
    [ "$(grep -c "no recordings" "$scratch/err")" -eq 1 ] ||
      fail "veltrix-build --$form without espeak-ng does not say once that it made no recordings: $(cat "$scratch/err")"
    grep -q "espeak-ng" "$scratch/err" || fail "the note does not name espeak-ng: $(cat "$scratch/err")"
  done
  for font in QVNPRO1.TTF QVNPRO2.TTF QVNSYM.TTF; do
    cmp -s "$scratch/words/$font" "$share/fonts/truetype/veltrix/$font" ||
      fail "the compiled $font is not the installed one"
  done
  [ ! -e "$scratch/children/Sounds" ] || fail "recordings made without espeak-ng"
  [ -f "$scratch/children/images.qvn" ] || fail "the children's sample has no pictures"
  run "$prefix/bin/veltrix-lookup" --data "$scratch/words" "Whale bird" | grep -q "sea bird" ||
    fail "the compiled dictd database does not show 'Whale bird'"
fi

# Every program: its version and the licence; the reader refuses what it does
# not know, before it opens a window.
version=$(sed -n 's/^project(veltrix VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
for program in veltrix veltrix-lookup veltrix-build qvn veltrix-dde; do
  said=$(run "$prefix/bin/$program" --version) || fail "$program --version fails"
  [ "$(head -n 1 <<<"$said")" = "$program $version" ] || fail "$program --version: $said"
  grep -q "GPL-3.0-or-later" <<<"$said" || fail "$program --version names no licence: $said"
done
if run QT_QPA_PLATFORM=offscreen "$prefix/bin/veltrix" --no-such-option >"$scratch/out" 2>"$scratch/err"; then
  fail "veltrix starts with an unknown option"
else
  [ $? -eq 2 ] || fail "veltrix --no-such-option: exit status is not 2"
fi
[ -s "$scratch/out" ] && fail "veltrix --no-such-option writes to standard output"
grep -q -- "--no-such-option" "$scratch/err" && grep -q "^Usage: veltrix" "$scratch/err" ||
  fail "veltrix --no-such-option gives no usage on standard error: $(cat "$scratch/err")"

# Desktop entry, AppStream data, icons.
desktop-file-validate "$share/applications/org.veltrix.Veltrix.desktop" || fail "desktop entry"
for program in veltrix veltrix-lookup veltrix-build qvn veltrix-dde; do
  grep -q "<binary>$program</binary>" "$share"/metainfo/*.metainfo.xml ||
    fail "the AppStream data does not provide $program"
done
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml >/dev/null ||
  fail "AppStream data: $(appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml)"
for size in 16x16 32x32 48x48 64x64 128x128 256x256 scalable; do
  ls "$share/icons/hicolor/$size/apps/"veltrix.* >/dev/null || fail "no $size icon"
done
for font in QVNPRO1.TTF QVNPRO2.TTF QVNSYM.TTF; do
  [ -f "$share/fonts/truetype/veltrix/$font" ] || fail "no system font $font"
done

# Manual pages: clean under groff's warnings, and naming every option of --help.
options_of() { grep -oE '(^|[ ,[(])--?[a-zA-Z0-9][a-zA-Z0-9-]*' | sed 's/^[ ,[(]//' | sort -u; }
for program in veltrix veltrix-lookup veltrix-build qvn veltrix-dde; do
  page=$share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no manual page for $program"
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -ww -z -man -t 2>&1) || true
  [ -z "$warnings" ] || fail "groff warns on $program.1: $warnings"
  text=$(zcat "$page" | sed 's/\\-/-/g')
  help=$("$prefix/bin/$program" --help)
  if [ "$program" = qvn ]; then
    for command in create list cat extract add delete compact verify; do
      grep -qE "^(\.B[IR]* |\\\\fB)$command\b" <<<"$text" || fail "qvn.1 lacks the command $command"
      help+=$'\n'$("$prefix/bin/qvn" "$command" --help)
    done
  fi
  for option in $(options_of <<<"$help"); do
    grep -qF -- "$option" <<<"$text" || fail "$program --help names $option, its manual page does not"
  done
done

# Completion: headwords through --complete, options from --help.
complete_line() {
  run XDG_DATA_DIRS="$share" PATH="$prefix/bin:/usr/bin:/bin" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    function=_${1//-/_}
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$share/bash-completion/completions/$1" "$@"
}
if [ -f /usr/share/bash-completion/bash_completion ]; then
  for program in veltrix veltrix-lookup veltrix-build qvn veltrix-dde; do
    [ -f "$share/bash-completion/completions/$program" ] || fail "no completion for $program"
  done
  for program in veltrix veltrix-build qvn veltrix-dde; do
    [ "$(readlink "$share/bash-completion/completions/$program")" = veltrix-lookup ] ||
      fail "the completion of $program is not a link to the one script"
  done
  # Each list is read whole before it is searched: under pipefail, a grep -q
  # that stops at the first match would fail the pipe with the writer's SIGPIPE.
  offered=$(complete_line veltrix-lookup "${first:0:4}")
  grep -qixF "$first" <<<"$offered" || fail "completing '${first:0:4}' does not offer '$first'"
  offered=$(complete_line veltrix-lookup --list)
  grep -qx -- --list-dictionaries <<<"$offered" ||
    fail "completing --list does not offer --list-dictionaries"
  offered=$(complete_line qvn ver)
  grep -qx verify <<<"$offered" || fail "completing 'qvn ver' does not offer verify"
  # Headwords with a blank, typed with a backslash or in quotes; never
  # evaluated.
  if [ -d "$scratch/words" ]; then
    for typed in 'Whale\ bi' "'Whale bi" '"Whale bi'; do
      offered=$(complete_line veltrix-lookup --data "$scratch/words" "$typed")
      grep -qxF "Whale bird" <<<"$offered" || fail "completing $typed does not offer 'Whale bird': $offered"
    done
    complete_line veltrix-lookup --data "$scratch/words" "Wh\$(touch $scratch/ran)" >/dev/null
    [ ! -e "$scratch/ran" ] || fail "completion ran what was typed"
  fi
  offered=$(complete_line veltrix --ver)
  grep -qx -- --version <<<"$offered" || fail "completing 'veltrix --ver' does not offer --version"
  offered=$(complete_line veltrix-dde word)
  grep -qx word-search <<<"$offered" || fail "completing 'veltrix-dde word' does not offer word-search"
fi
echo "installed tree in order"
