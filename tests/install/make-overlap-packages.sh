#!/bin/sh
# Makes the packages that an install unpacks while they arrive, with the host's 7z program, when
# the tests are built (a Windows test program under Wine cannot start it): two versions of a game
# of some megabytes that do not compress, so that its body takes a while to arrive, packed as one
# solid block and as one block per file. The trees stay beside the packages (<name>.tree/) for the
# tests to compare an install with.
#   make-overlap-packages.sh <7z program> <output folder> <game client's file name>
set -eu
sevenzip=$1
out=$2
client=$3
umask 022
rm -rf "$out"
mkdir -p "$out"

# tree <folder> <seed>: the game, its bytes drawn from the seed
tree() {
  mkdir -p "$1/data/levels" "$1/说明"
  printf '#!/bin/sh\n' >"$1/$client"
  i=0
  while [ $i -lt 12 ]; do
    # A fixed stream per file: the same build makes the same packages.
    openssl enc -aes-128-ctr -nosalt -pass "pass:$2-$i" -pbkdf2 -in /dev/zero 2>/dev/null | head -c $((200000 + i * 7919)) >"$1/data/levels/$i.bin"
    i=$((i + 1))
  done
  printf 'readme %s\n' "$2" >"$1/说明/读我.txt"
}

tree "$out/game-v1.tree" one
tree "$out/game-v2.tree" two
cd "$out/game-v1.tree"
LC_ALL=C.UTF-8 "$sevenzip" a -bd -bso0 -bsp0 -y -m0=lzma2 -mx=1 -ms=on ../solid.7z .
LC_ALL=C.UTF-8 "$sevenzip" a -bd -bso0 -bsp0 -y -m0=lzma2 -mx=1 -ms=off ../split.7z .
cd "$out/game-v2.tree"
LC_ALL=C.UTF-8 "$sevenzip" a -bd -bso0 -bsp0 -y -m0=lzma2 -mx=1 -ms=on ../solid-v2.7z .
