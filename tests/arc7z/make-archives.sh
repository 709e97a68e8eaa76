#!/bin/sh
# Makes the archives the archive layer's tests unpack, with the host's 7z program, when the tests
# are built: the Windows test program runs under Wine, which cannot start the host's 7z. Each
# archive is made from a tree built here; the trees a test compares an unpacking with stay beside
# their archives (<name>/ next to <name>.7z).
#   make-archives.sh <7z program> <output folder>
set -eu
sevenzip=$1
out=$2
work=$out.work

# Modes are set where a case needs them; everything else gets the usual ones, whoever builds.
umask 022
remove() {
  if [ -e "$1" ]; then
    chmod -R u+rwx "$1"
    rm -rf "$1"
  fi
}
remove "$out"
remove "$work"
mkdir -p "$out" "$work"

# file <path> <content as a printf format>
file() {
  mkdir -p "$(dirname "$1")"
  # shellcheck disable=SC2059
  printf "$2" >"$1"
}
# repeated <path> <count> <octal byte>: <count> times the one byte
repeated() {
  mkdir -p "$(dirname "$1")"
  head -c "$2" /dev/zero | tr '\0' "\\$3" >"$1"
}
random() {
  mkdir -p "$(dirname "$1")"
  head -c "$2" /dev/urandom >"$1"
}
# pack <tree> <archive name> [7z options]: the tree's contents, named from its top
pack() {
  tree=$1
  archive=$out/$2
  shift 2
  (cd "$tree" && "$sevenzip" a "$@" "$archive" . >/dev/null)
}

# A game's whole tree: text, a large and a deep file, an empty file and empty folders, names
# beyond ASCII, an executable and a read-only file, times in 100-ns steps (what 7z keeps).
t=$out/tree
file "$t/readme.txt" 'Corvela\r\n'
repeated "$t/bin/cvlclient" 200000 143  # 'c'
printf end >>"$t/bin/cvlclient"
repeated "$t/data/levels/a/b/deep.dat" 70000 001
file "$t/data/empty.bin" ''
file "$t/下载/游戏 😀.txt" unicode
file "$t/config/locked.ini" '[readonly]'
mkdir -p "$t/saves/empty/nested"
chmod 0755 "$t/bin/cvlclient"
chmod 0444 "$t/config/locked.ini"
step=0
find "$t" -type f | sort | while IFS= read -r f; do
  step=$((step + 1))
  touch -d "@1680000000.$(printf %09d $((step * 1234500)))" "$f"
done
pack "$t" tree.7z -mx=5

w=$work/sub-file
file "$w/sub/f.txt" f
pack "$w" sub-file.7z

w=$work/config-0640
file "$w/config.ini" new
chmod 0640 "$w/config.ini"
pack "$w" config-0640.7z

# Modes with set-id and sticky bits, and a link (stored as a link, mode 0777) to an executable.
w=$work/modes
file "$w/open" '#!/bin/sh\n'
file "$w/tool" '#!/bin/sh\n'
file "$w/setuid" '#!/bin/sh\n'
file "$w/setid" '#!/bin/sh\n'
mkdir -p "$w/shared"
ln -s tool "$w/link"
chmod 0666 "$w/open"
chmod 0777 "$w/tool"
chmod 04755 "$w/setuid"
chmod 06755 "$w/setid"
chmod 01777 "$w/shared"
pack "$w" modes.7z -snl

w=$work/read-only-folder
file "$w/ro/inside.txt" in
chmod 0555 "$w/ro"
pack "$w" read-only-folder.7z

# Two releases of a tree whose folders and one file are read-only; the second adds a file.
w=$work/read-only-releases
lock() {
  chmod 0444 "$w/ro/locked.ini"
  chmod 0555 "$w/ro/deeper" "$w/ro"
}
file "$w/ro/deeper/level.dat" first
file "$w/ro/locked.ini" first
lock
pack "$w" read-only-first.7z
chmod 0755 "$w/ro" "$w/ro/deeper"
chmod 0644 "$w/ro/locked.ini"
for f in ro/deeper/level.dat ro/deeper/new.dat ro/locked.ini; do file "$w/$f" second; done
lock
pack "$w" read-only-second.7z

w=$work/encrypted
file "$w/secret.txt" payload
pack "$w" encrypted.7z -pS3cret

w=$work/headers
file "$w/secret.txt" 'hidden names'
pack "$w" encrypted-headers.7z -mhe=on -pS3cret

# Stored, one stream per file: a test finds a file's bytes in the archive and damages them.
w=$work/stored
repeated "$w/a.bin" 4000 101  # 'A'
repeated "$w/b.bin" 4000 102  # 'B'
pack "$w" stored.7z -mx=0 -ms=off

w=$work/links
file "$w/data/level.dat" level
file "$w/inside/x.txt" x
file "$w/settings.ini" settings
pack "$w" links.7z

w=$work/blockers
file "$w/data/level.dat" level
file "$w/readme.txt" readme
pack "$w" blockers.7z

w=$work/hooks
repeated "$w/one.txt" 1000 061     # '1'
repeated "$w/sub/two.txt" 2000 062  # '2'
pack "$w" hooks.7z

w=$work/xz
repeated "$w/package.tar" 5000 164  # 't'
(cd "$w" && "$sevenzip" a -txz "$out/package.tar.xz" package.tar >/dev/null)

w=$work/zip
file "$w/readme.txt" 'Not an archive, just text.\n'
pack "$w" readme.zip -tzip

# Stored game files an unpacking is killed in the middle of.
t=$out/halfway
i=0
while [ $i -lt 40 ]; do
  random "$t/data/f$i.bin" 65536
  i=$((i + 1))
done
file "$t/cvlclient" '#!/bin/sh\n'
pack "$t" halfway.7z -mx=0

# A package unpacked while its bytes arrive: files of random bytes (so the packed body is as large
# as the files), in folders one of which is read-only, a completion file, times and modes; once
# with a block per file, once in one solid block, once in one solid block of several LZMA2 blocks. Three MiB: the plug-in decodes a solid block on
# several threads in parts of 1 MiB of packed bytes, each read whole before it is unpacked.
t=$out/streamed
i=0
while [ $i -lt 24 ]; do
  random "$t/data/part$((i % 3))/f$i.bin" 130000
  i=$((i + 1))
done
file "$t/cvlclient" '#!/bin/sh\n'
file "$t/config/locked.ini" '[readonly]'
mkdir -p "$t/saves"
chmod 0755 "$t/cvlclient"
chmod 0444 "$t/config/locked.ini"
chmod 0750 "$t/saves"
chmod 0555 "$t/data/part1"
find "$t" -type f | sort | while IFS= read -r f; do
  touch -d "@1690000000.123456700" "$f"
done
pack "$t" streamed-files.7z -mx=1 -ms=off
pack "$t" streamed-solid.7z -mx=1 -ms=on
# One solid block of independent LZMA2 blocks of 1 MiB, which the plug-in decodes on several threads.
pack "$t" streamed-blocks.7z -mx=1 -ms=on -mmt=4 -m0=lzma2:d=256k:c=1m

# Declares 4 MiB and a byte, packs into a few hundred bytes.
w=$work/bomb
mkdir -p "$w"
head -c 4194304 /dev/zero >"$w/zeros.bin"
file "$w/cvlclient" x
pack "$w" bomb.7z

# 150 stored files of 6000 bytes: two 4 KiB pages each on a tmpfs.
t=$out/full-disk
i=0
while [ $i -lt 150 ]; do
  random "$t/f$i" 6000
  i=$((i + 1))
done
pack "$t" full-disk.7z -mx=0

remove "$work"
