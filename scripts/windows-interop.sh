#!/usr/bin/env bash
# Containers made by tvx on Linux open in tvx.exe under Wine to the same bytes, and the other way
# round: classic and sealed, compressed entries, Chinese names, empty files, files over 4 KiB, and
# a deletion on either side. scripts/windows-interop.sh LINUX_TVX WINDOWS_TVX (WINEPREFIX set)
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
wine=/usr/lib/wine/wine64
# Wine takes the environment and the arguments as UTF-8 text.
export LANG=C.UTF-8 LC_ALL=C.UTF-8 WINEDEBUG=-all
export TVX_PASSWORD='口令 pass'

# Inside the build folder: Wine reaches it through its Z: drive, under relative names.
work=$(mktemp -d "$(dirname "$windows")/interop.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

lin() { "$linux" --quiet "$@"; }
win() { "$wine" "$windows" --quiet "$@"; }
fail() {
  echo "windows-interop: $*" >&2
  exit 1
}

mkdir src
printf '中文内容\n' >src/中文名.txt
: >src/empty
head -c 5000 /dev/urandom >src/big.bin
seq 1 20000 >src/日志.log  # compresses well
files=(src/中文名.txt src/empty src/big.bin src/日志.log)

# same_files FOLDER: FOLDER holds exactly the source files, byte for byte.
same_files() {
  local folder=$1 f
  for f in "${files[@]}"; do
    cmp -s "$f" "$folder/$(basename "$f")" || fail "$folder/$(basename "$f") differs from $f"
  done
  [ "$(find "$folder" -type f | wc -l)" -eq "${#files[@]}" ] || fail "$folder holds other files: $(ls "$folder")"
}

# round MAKER OPENER NAME OPTIONS...: MAKER packs the files, OPENER lists and restores them.
round() {
  local maker=$1 opener=$2 name=$3
  shift 3
  $maker encrypt "$@" -o "$name.code" "${files[@]}"
  [ "$($opener list "$name.code" | grep -c .)" -ge "${#files[@]}" ] || fail "$opener lists too little of $name"
  mkdir "$name.out"
  $opener decrypt -C "$name.out" "$name.code"
  same_files "$name.out"
  # Both programs list the container alike.
  [ "$(lin list --json "$name.code")" = "$(win list --json "$name.code" | tr -d '\r')" ] ||
    fail "the listings of $name differ"
  echo "ok: $name" >&2
}

round lin win linux-classic --compress
round win lin windows-classic --compress
round lin win linux-plain
round win lin windows-plain
round lin win linux-sealed --format sealed --kdf-cost 1,8 --compress
round win lin windows-sealed --format sealed --kdf-cost 1,8 --compress

# delete MAKER DELETER OPENER NAME: an entry removed by one is gone for the other, the rest intact.
deletion() {
  local maker=$1 deleter=$2 opener=$3 name=$4
  shift 4
  $maker encrypt "$@" -o "$name.code" "${files[@]}" src/big.bin.copy
  $deleter delete "$name.code" 4
  mkdir "$name.out"
  $opener decrypt -C "$name.out" "$name.code"
  same_files "$name.out"
  echo "ok: $name" >&2
}
cp src/big.bin src/big.bin.copy
deletion lin win lin deleted-by-windows --compress
deletion win lin win deleted-by-linux --compress
deletion lin win lin sealed-deleted-by-windows --format sealed --kdf-cost 1,8
echo "windows-interop: all containers agree" >&2
