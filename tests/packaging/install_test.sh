#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree as
# a user's system would see it:
#   - the installed veltrix-lookup finds its data through XDG_DATA_DIRS alone,
#     through the tree it sits in, and still after the tree has moved, and
#     renders an entry there through the renderer of its tree;
#   - the desktop entry, the AppStream data and the manual pages validate, and
#     every option each program's --help names is in its manual page;
#   - the bash completion offers headwords and options.
#
#   install_test.sh BUILDDIR SAMPLESDIR
set -euo pipefail
build=$1
samples=$2
scratch=$(mktemp -d /tmp/veltrix-install-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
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

# Desktop entry, AppStream data, icons.
desktop-file-validate "$share/applications/veltrix.desktop" || fail "desktop entry"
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
  for program in veltrix-lookup veltrix-build qvn; do
    [ -f "$share/bash-completion/completions/$program" ] || fail "no completion for $program"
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
fi
echo "installed tree in order"
