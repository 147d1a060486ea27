#!/usr/bin/env bash
# Installs the Debian packages as a user's system would, with dpkg -i, and
# tries them as a normal user on a system without our source and build trees:
# the user compiles WordNet with the installed veltrix-build and reads it,
# every program prints its version, the completion offers a headword with a
# blank, and the packages purge without leaving files behind.
#
# All of it happens in a copy-on-write view of / (an overlay in a mount
# namespace of its own), so the machine's own system is not changed. Needs
# root; run by scripts/package --try.
#
#   package_test.sh PACKAGESDIR SOURCEDIR
set -euo pipefail
packages=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing packages into a view of / needs root"
  exit 0
fi
if [ "${VELTRIX_IN_VIEW:-}" != 1 ]; then
  exec env VELTRIX_IN_VIEW=1 unshare --mount --fork "$0" "$@"
fi

# The view: the real / below, a scratch layer on top that takes every change.
scratch=$(mktemp -d /tmp/veltrix-package-test-XXXXXX)
mount -t tmpfs none "$scratch"
mkdir -p "$scratch/upper" "$scratch/work" "$scratch/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" \
  "$scratch/root"
for dir in proc dev sys; do mount --rbind "/$dir" "$scratch/root/$dir"; done
mount -t tmpfs none "$scratch/root/tmp"
mkdir "$scratch/root/tmp/packages"
cp "$packages"/*.deb "$scratch/root/tmp/packages/"
# No tree of ours in there.
mount -t tmpfs none "$scratch/root$source"

# What the system's administrator does, then what a user does.
cat >"$scratch/root/tmp/as-root.sh" <<'END'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
dpkg -i /tmp/packages/*.deb >/tmp/dpkg.log 2>&1 || fail "dpkg -i: $(cat /tmp/dpkg.log)"
useradd --create-home veltrix-test-user
su - veltrix-test-user -s /bin/bash -c "bash /tmp/as-user.sh"
names=()
for package in /tmp/packages/*.deb; do names+=("$(dpkg-deb -f "$package" Package)"); done
dpkg --purge "${names[@]}" >/tmp/dpkg.log 2>&1 || fail "dpkg --purge: $(cat /tmp/dpkg.log)"
left=$(find /usr /etc -path "*veltrix*" 2>/dev/null || true)
[ -z "$left" ] || fail "the purged packages leave: $left"
echo "packages installed, used and purged in order"
END
cat >"$scratch/root/tmp/as-user.sh" <<'END'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
cd
version=$(dpkg-query -W -f='${Version}' veltrix)
for program in veltrix veltrix-lookup veltrix-build qvn veltrix-dde; do
  [ "$($program --version | head -n 1)" = "$program $version" ] || fail "$program --version"
done
if [ -f /usr/share/dictd/wn.index ]; then
  veltrix-build --from-dictd /usr/share/dictd/wn.index /usr/share/dictd/wn.dict.dz \
    -o ~/.local/share/veltrix/wn >build.log 2>&1 || fail "WordNet: $(cat build.log)"
  for font in QVNPRO1.TTF QVNPRO2.TTF QVNSYM.TTF; do
    cmp -s ~/.local/share/veltrix/wn/$font /usr/share/fonts/truetype/veltrix/$font ||
      fail "WordNet has no copy of the installed $font"
  done
  veltrix-lookup --list-dictionaries | grep -q "^\* main .*/.local/share/veltrix/wn/" ||
    fail "the user's WordNet is not the dictionary used"
  veltrix-lookup "sperm whale" | grep -q cachalot || fail "WordNet has no sperm whale"
  echo "WordNet built and read as $(id -un)"
else
  echo "SKIP: dict-wn is not installed: WordNet is not built"
fi
if [ -f /usr/share/veltrix/gcide/vurel.qvn ]; then
  # bash-completion is written for interactive shells, not for set -eu.
  set +eu
  source /usr/share/bash-completion/bash_completion
  _completion_loader veltrix-lookup
  COMP_WORDS=(veltrix-lookup --data /usr/share/veltrix/gcide 'Whale\ bi')
  COMP_CWORD=3
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  _veltrix_lookup veltrix-lookup "${COMP_WORDS[3]}" --data
  offered=$(printf '%s\n' "${COMPREPLY[@]}")
  grep -qxF "Whale bird" <<<"$offered" || fail "completing 'Whale\ bi' offers: $offered"
  echo "the completion offers 'Whale bird' for 'Whale\ bi'"
fi
END
chroot "$scratch/root" /bin/bash /tmp/as-root.sh
