#!/usr/bin/env bash
# Measures tvx against public tools doing the same work on the same files, in one run: the two
# commands of a pair alternate (AB, BA, AB, ...), and the table gives the median wall time of
# each, their ratio and the peak memory. Absolute times on a shared machine are noise; the
# ratios are the result. Takes a few minutes and about 5 GiB of free space in TMPDIR. Not a test:
# run it by hand on a quiet machine (docs/performance.md holds a run and how to read it).
#
# Usage: bench/compare.sh [-n RUNS] [-c]   (default 5 runs of each command)
#   -c                                      only the rows of compression at 1, 2, 4 and all cores
#   TVX=path/to/tvx                         another build (default build/release/cli/tvx)
#   SPARSE_CONTAINER=path/to/sparse_container
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tvx=${TVX:-$root/build/release/cli/tvx}
sparse_container=${SPARSE_CONTAINER:-$root/build/release/bench/sparse_container}
runs=5
only_cores=0
while getopts "n:c" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    c) only_cores=1 ;;
    *) echo "usage: $0 [-n RUNS] [-c]" >&2; exit 2 ;;
  esac
done
for tool in "$tvx" "$sparse_container"; do
  [[ -x $tool ]] || { echo "missing $tool (scripts/build.sh release)" >&2; exit 1; }
done
for tool in openssl zip unzip pigz taskset dd /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh test)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TVX_PASSWORD=bench-password
# openssl gets its key directly, so neither side spends time on key derivation.
ossl_key=00112233445566778899aabbccddeeff
ossl_iv=0f0e0d0c0b0a09080706050403020100

log() { echo "== $*" >&2; }

# ---------------------------------------------------------------------------------------------
# Measuring

# Runs one command quietly under /usr/bin/time; sets `seconds` (wall time), `cpu` (user and
# system seconds) and `peak_kib`.
measure() {
  local start end
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" >/dev/null 2>"$work/stderr"; then
    echo "failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
  read -r peak_kib cpu < <(tail -n 1 "$work/rss" | awk '{ printf "%s %.3f\n", $1, $2 + $3 }')
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -g | tail -n 1; }

rows=()
floor_rows=()
# pair LABEL TARGET PREP_A "CMD_A..." PREP_B "CMD_B...": runs the untimed PREP before each timed
# CMD, alternating which of the two goes first, and adds a row to the table.
pair() {
  local label=$1 target=$2 prep_a=$3 cmd_a=$4 prep_b=$5 cmd_b=$6
  local times_a=() times_b=() mem_a=() mem_b=() cpu_a=() cpu_b=() i side
  log "$label"
  for ((i = 0; i < runs; i++)); do
    local order=(a b)
    ((i % 2)) && order=(b a)
    for side in "${order[@]}"; do
      if [[ $side == a ]]; then
        eval "$prep_a"
        eval "measure $cmd_a"
        times_a+=("$seconds"); mem_a+=("$peak_kib"); cpu_a+=("$cpu")
      else
        eval "$prep_b"
        eval "measure $cmd_b"
        times_b+=("$seconds"); mem_b+=("$peak_kib"); cpu_b+=("$cpu")
      fi
    done
  done
  local ta tb ma mb
  ta=$(printf '%s\n' "${times_a[@]}" | median)
  tb=$(printf '%s\n' "${times_b[@]}" | median)
  ma=$(printf '%s\n' "${mem_a[@]}" | largest)
  mb=$(printf '%s\n' "${mem_b[@]}" | largest)
  rows+=("$(awk -v l="$label" -v t="$target" -v ta="$ta" -v tb="$tb" -v ma="$ma" -v mb="$mb" 'BEGIN {
    r = ta / tb
    printf "| %s | %.3f | %.3f | %.2f | %s | %.1f | %.1f |", l, ta, tb, r, t, ma / 1024, mb / 1024 }')")
  local ca cb
  ca=$(printf '%s\n' "${cpu_a[@]}" | median)
  cb=$(printf '%s\n' "${cpu_b[@]}" | median)
  last_cpu_ratio=$(awk -v a="$ca" -v b="$cb" 'BEGIN { printf "%.3f %.3f %.2f", a, b, (b > 0 ? a / b : 0) }')
}

# floor LABEL PREP_A "CMD_A..." PREP_B "CMD_B...": a pair whose table row also compares CPU time.
floor() {
  pair "$1" "≤ 1.15" "$2" "$3" "$4" "$5"
  local row=${rows[-1]}
  unset 'rows[-1]'
  read -r ca cb cr <<<"$last_cpu_ratio"
  floor_rows+=("${row% |} | $ca | $cb | $cr | ≤ 1.2 |")
}

# ---------------------------------------------------------------------------------------------
# Compression on 1, 2, 4 and all cores (taskset gives both sides the same ones)

core_counts=$(printf '%s\n' 1 2 4 "$(nproc)" | awk -v all="$(nproc)" '$1 <= all' | sort -nu)
core_rows=()
core_sizes=()
compression_rows() {
  log "compression corpus: 256 MiB of text, 1 GiB of random bytes"
  # The system's text files end to end, again from the start until 256 MiB: compressible as
  # documents are (repeats lie far beyond deflate's 32 KiB window).
  { find /usr/include /usr/share -type f \( -name '*.h' -o -name '*.txt' -o -name '*.html' -o -name '*.xml' \
      -o -name '*.py' \) 2>/dev/null || true; } | LC_ALL=C sort >"$work/text.list"
  # xargs says 124 or more once cat is stopped by the full pipe.
  (while :; do
    status=0
    xargs -d '\n' cat <"$work/text.list" 2>/dev/null || status=$?
    ((status >= 124)) && break
  done) | head -c 268435456 >"$work/text.bin" || true
  dd if=/dev/urandom of="$work/random.bin" bs=1M count=1024 iflag=fullblock status=none
  local n cpus cores status saved=("${rows[@]}")
  for n in $core_counts; do
    cpus=0-$((n - 1))
    cores="$n cores"
    ((n > 1)) || cores="1 core"
    rows=()
    pair "$cores: --compress 256 MiB of text / pigz -6 -p $n" "≤ 1.1" \
      'rm -f "$work/text.code"' "taskset -c $cpus \"\$tvx\" encrypt --quiet --compress -o \"\$work/text.code\" \"\$work/text.bin\"" \
      'rm -f "$work/text.gz"' "taskset -c $cpus sh -c 'pigz -6 -p $n -c \"\$1\" >\"\$2\"' pigz \"\$work/text.bin\" \"\$work/text.gz\""
    core_rows+=("${rows[@]}")
    rows=()
    pair "$cores: --compress 1 GiB random / encrypt it without --compress" "≤ 1.2" \
      'rm -f "$work/random.zcode"' "taskset -c $cpus \"\$tvx\" encrypt --quiet --compress -o \"\$work/random.zcode\" \"\$work/random.bin\"" \
      'rm -f "$work/random.code"' "taskset -c $cpus \"\$tvx\" encrypt --quiet -o \"\$work/random.code\" \"\$work/random.bin\""
    core_rows+=("${rows[@]}")
  done
  rows=("${saved[@]}")
  # The compressed text's container restores it, and the random one is the input and the frames.
  mkdir -p "$work/out-text"
  "$tvx" decrypt --quiet -C "$work/out-text" "$work/text.code"
  cmp -s "$work/out-text/text.bin" "$work/text.bin" || { echo "decompressed text differs" >&2; exit 1; }
  core_sizes=(
    "text: $(stat -c %s "$work/text.bin") bytes; tvx --compress $(stat -c %s "$work/text.code"), pigz -6 $(stat -c %s "$work/text.gz")"
    "random: $(stat -c %s "$work/random.bin") bytes; tvx --compress $(stat -c %s "$work/random.zcode"), without --compress $(stat -c %s "$work/random.code")"
  )
  rm -rf "$work/out-text" "$work/text.bin" "$work/random.bin" "$work"/text.* "$work"/random.*
}

if ((only_cores == 0)); then
# ---------------------------------------------------------------------------------------------
# Corpus

log "building the corpus in $work"
mkdir -p "$work/out" "$work/l1k" "$work/l16k" "$work/docs"
# 512 MiB that neither side can compress or predict.
dd if=/dev/urandom of="$work/big.bin" bs=1M count=512 iflag=fullblock status=none
# One small entry first, the 512 MiB file behind it: deleting entry 0 copies the big one.
head -c 3000 /etc/services >"$work/small.txt"
"$tvx" encrypt --quiet -o "$work/delete.code" "$work/small.txt" "$work/big.bin"

# Listing: 10,000 files of 1 KB, as a container and as a ZIP archive; 10,000 files of 16 KiB as a
# container (each record then lies in a page of its own); and a container with the same names
# whose 10,000 entries each claim 1.5 GB of data that exists only as holes (14 TB apparent size).
head -c 7600000 "$work/big.bin" | base64 -w 76 >"$work/l1k.txt"
truncate -s 10000000 "$work/l1k.txt"
(cd "$work/l1k" && split -a 5 -d -b 1000 --additional-suffix=.txt "$work/l1k.txt" f)
(cd "$work/l16k" && head -c 163840000 "$work/big.bin" | split -a 5 -d -b 16384 --additional-suffix=.txt - f)
rm "$work/l1k.txt"
(cd "$work/l1k" && zip -q "$work/l1k.zip" f*.txt)
"$tvx" encrypt --quiet -o "$work/l1k.code" "$work"/l1k/f*.txt
"$tvx" encrypt --quiet -o "$work/l16k.code" "$work"/l16k/f*.txt
rm -r "$work/l16k"
"$sparse_container" "$work/sparse.code" "$work/l16k" 10000 1500000000
log "listing corpus: $(ls "$work/l1k" | wc -l) files"

# Text documents: real text files of the system (headers, sources, documentation) of 16 KiB or
# more, about 64 MiB in all; the same names on every run.
{ find /usr/include /usr/lib/python3* /usr/share -type f -size +16k \
    \( -name '*.h' -o -name '*.py' -o -name '*.txt' -o -name '*.html' -o -name '*.xml' \
       -o -name '*.md' -o -name '*.rst' -o -name '*.json' -o -name '*.csv' \) 2>/dev/null || true; } |
  LC_ALL=C sort >"$work/docs.list"
total=0 n=0
while read -r f && ((total < 64 * 1024 * 1024)); do
  n=$((n + 1))
  total=$((total + $(stat -c %s "$f")))
  cp "$f" "$work/docs/$(printf %04d "$n")-$(basename "$f")"
done <"$work/docs.list"
docs_files=$(ls "$work/docs" | wc -l)
docs_bytes=$(du -sb "$work/docs" | cut -f 1)
log "documents corpus: $docs_files files, $docs_bytes bytes"

# ---------------------------------------------------------------------------------------------
# Pairs (each PREP removes the previous output, so both sides always write a new file)

pair "encrypt 512 MiB / openssl enc -aes-128-ctr" "≤ 1.25" \
  'rm -f "$work/big.code"' '"$tvx" encrypt --quiet -o "$work/big.code" "$work/big.bin"' \
  'rm -f "$work/big.ossl"' 'openssl enc -aes-128-ctr -K $ossl_key -iv $ossl_iv -in "$work/big.bin" -out "$work/big.ossl"'

pair "decrypt 512 MiB / openssl enc -d -aes-128-ctr" "≤ 1.25" \
  'rm -f "$work/out/big.bin"' '"$tvx" decrypt --quiet -C "$work/out" "$work/big.code"' \
  'rm -f "$work/big.plain"' 'openssl enc -d -aes-128-ctr -K $ossl_key -iv $ossl_iv -in "$work/big.ossl" -out "$work/big.plain"'
cmp -s "$work/out/big.bin" "$work/big.bin" || { echo "decrypted file differs" >&2; exit 1; }
rm -f "$work/big.ossl" "$work/big.plain" "$work/out/big.bin"

# The floor of a copy: dd copying the same file with 1 MiB blocks, doing the same work. Encrypt
# puts the container on the disk before it is reported, and decrypt puts a file on the disk before
# it replaces one, so dd syncs (conv=fsync) where tvx does; a decrypt into a new file does not
# sync, and neither does its dd. In the "overwritten" pairings both sides overwrite their
# previous output; in the "after sync" pairings every run starts after `sync`, so neither finds
# the previous run's writes still waiting for the disk. A last row shows what the sync costs.
cp "$work/big.bin" "$work/big.dd"
floor "encrypt 512 MiB / dd bs=1M conv=fsync, output overwritten" \
  ':' '"$tvx" encrypt --quiet --force -o "$work/big.code" "$work/big.bin"' \
  ':' 'dd if="$work/big.bin" of="$work/big.dd" bs=1M conv=fsync status=none'
floor "encrypt 512 MiB / dd bs=1M conv=fsync, after sync" \
  'sync' '"$tvx" encrypt --quiet --force -o "$work/big.code" "$work/big.bin"' \
  'sync' 'dd if="$work/big.bin" of="$work/big.dd" bs=1M conv=fsync status=none'
cp "$work/big.bin" "$work/out/big.bin"
floor "decrypt 512 MiB over the file / dd bs=1M conv=fsync, output overwritten" \
  ':' '"$tvx" decrypt --quiet --force -C "$work/out" "$work/big.code"' \
  ':' 'dd if="$work/big.code" of="$work/big.dd" bs=1M conv=fsync status=none'
floor "decrypt 512 MiB into a new file / dd bs=1M into a new file, after sync" \
  'rm -f "$work/out/big.bin"; sync' '"$tvx" decrypt --quiet -C "$work/out" "$work/big.code"' \
  'rm -f "$work/big.dd"; sync' 'dd if="$work/big.code" of="$work/big.dd" bs=1M status=none'
floor "(info) encrypt 512 MiB / dd bs=1M without fsync, output overwritten" \
  ':' '"$tvx" encrypt --quiet --force -o "$work/big.code" "$work/big.bin"' \
  ':' 'dd if="$work/big.bin" of="$work/big.dd" bs=1M status=none'
# tvx never truncates the file it replaces: it writes beside it and renames, so both stand at
# once, where dd's O_TRUNC frees the old one first. The last rows give dd that same work.
printf '%s\n' 'dd if="$1" of="$2.new" bs=1M conv=fsync status=none && mv "$2.new" "$2"' >"$work/replace_copy.sh"
floor "(info) encrypt 512 MiB / dd bs=1M conv=fsync beside the output, then mv over it" \
  ':' '"$tvx" encrypt --quiet --force -o "$work/big.code" "$work/big.bin"' \
  ':' 'sh "$work/replace_copy.sh" "$work/big.bin" "$work/big.dd"'
floor "(info) decrypt 512 MiB over the file / dd bs=1M conv=fsync beside the output, then mv over it" \
  ':' '"$tvx" decrypt --quiet --force -C "$work/out" "$work/big.code"' \
  ':' 'sh "$work/replace_copy.sh" "$work/big.code" "$work/big.dd"'
cmp -s "$work/out/big.bin" "$work/big.bin" || { echo "decrypted file differs" >&2; exit 1; }
rm -f "$work/big.dd" "$work/out/big.bin"

# The sealed format against the classic one. Its key derivation is paid once per command and is
# measured on its own below, so these runs use the cheapest cost.
sealed=(--format sealed --kdf-cost 1,1)
pair "encrypt 512 MiB: sealed / classic" "≤ 1.5" \
  'rm -f "$work/big.sealed"' '"$tvx" encrypt --quiet "${sealed[@]}" -o "$work/big.sealed" "$work/big.bin"' \
  'rm -f "$work/big.code"' '"$tvx" encrypt --quiet -o "$work/big.code" "$work/big.bin"'
mkdir -p "$work/out-sealed"
pair "decrypt 512 MiB: sealed / classic" "≤ 1.5" \
  'rm -f "$work/out-sealed/big.bin"' '"$tvx" decrypt --quiet -C "$work/out-sealed" "$work/big.sealed"' \
  'rm -f "$work/out/big.bin"' '"$tvx" decrypt --quiet -C "$work/out" "$work/big.code"'
cmp -s "$work/out-sealed/big.bin" "$work/big.bin" || { echo "sealed decryption differs" >&2; exit 1; }
rm -f "$work/out-sealed/big.bin" "$work/out/big.bin" "$work/big.sealed"
# The default key derivation (3 passes over 256 MiB): listing a one-file container is little else.
"$tvx" encrypt --quiet --format sealed -o "$work/kdf.sealed" "$work/small.txt"
"$tvx" encrypt --quiet --format sealed --kdf-cost 1,1 -o "$work/cheap.sealed" "$work/small.txt"
pair "key derivation, default cost: list sealed / list sealed at 1 pass, 1 MiB" "(info: s and MiB)" \
  ':' '"$tvx" list "$work/kdf.sealed"' \
  ':' '"$tvx" list "$work/cheap.sealed"'

pair "delete 1 small entry of 512 MiB / cp" "≤ 1.25" \
  'cp "$work/delete.code" "$work/victim.code"' '"$tvx" delete --quiet "$work/victim.code" 0' \
  'rm -f "$work/copy.code"' 'cp "$work/delete.code" "$work/copy.code"'
# The delete also puts its result on the disk before the result replaces the container, and the
# replaced container leaves the page cache: the same work done by the shell.
printf '#!/bin/sh\ncp "$1" "$1.new" && sync "$1.new" && mv "$1.new" "$1"\n' >"$work/cp-replace"
chmod +x "$work/cp-replace"
pair "delete 1 small entry of 512 MiB / cp, sync, mv over it" "(info)" \
  'cp "$work/delete.code" "$work/victim.code"; sync' '"$tvx" delete --quiet "$work/victim.code" 0' \
  'cp "$work/delete.code" "$work/copy.code"; sync' '"$work/cp-replace" "$work/copy.code"'
rm -f "$work/victim.code" "$work/copy.code"

pair "list 10,000 entries of 1 KB / unzip -l" "≤ 2" \
  ':' '"$tvx" list "$work/l1k.code"' \
  ':' 'unzip -l "$work/l1k.zip"'
pair "list 10,000 entries of 1.5 GB, sparse / unzip -l" "≤ 2" \
  ':' '"$tvx" list "$work/sparse.code"' \
  ':' 'unzip -l "$work/l1k.zip"'
pair "list 10,000 entries: of 1.5 GB / of 16 KiB" "≈ 1" \
  ':' '"$tvx" list "$work/sparse.code"' \
  ':' '"$tvx" list "$work/l16k.code"'
pair "list 10,000 entries: of 1.5 GB / of 1 KB" "(info)" \
  ':' '"$tvx" list "$work/sparse.code"' \
  ':' '"$tvx" list "$work/l1k.code"'

pair "compress + encrypt documents / zip -q -6" "≤ 0.6" \
  'rm -f "$work/docs.code"' '"$tvx" encrypt --quiet --compress -o "$work/docs.code" "$work"/docs/*' \
  'rm -f "$work/docs.zip"' 'zip -q -6 "$work/docs.zip" "$work"/docs/*'
docs_code=$(stat -c %s "$work/docs.code")
docs_zip=$(stat -c %s "$work/docs.zip")
pair "decrypt documents / unzip -q of zip's archive" "≤ 0.8" \
  'rm -rf "$work/out/docs"; mkdir "$work/out/docs"' '"$tvx" decrypt --quiet -C "$work/out/docs" "$work/docs.code"' \
  'rm -rf "$work/out/docsz"; mkdir "$work/out/docsz"' 'unzip -q "$work/docs.zip" -d "$work/out/docsz"'
cmp -s "$work/out/docs/$(ls "$work/docs" | head -n 1)" "$work/docs/$(ls "$work/docs" | head -n 1)" ||
  { echo "decrypted document differs" >&2; exit 1; }
rm -rf "$work/out/docs" "$work/out/docsz"

# Peak memory on a 2 GiB file (sparse input, so the source costs no disk space); delete and
# compression show theirs in the table above (the kernel copies the kept data, and zlib's state
# has a fixed size).
log "peak memory with a 2 GiB file"
truncate -s 2G "$work/huge.bin"
mem_rows=()
peak() {
  local label=$1; shift
  measure "$@"
  mem_rows+=("$(awk -v l="$label" -v t="$seconds" -v m="$peak_kib" 'BEGIN { printf "| %s | %.1f | %.1f |", l, m / 1024, t }')")
}
peak "encrypt 2 GiB" "$tvx" encrypt --quiet -o "$work/huge.code" "$work/huge.bin"
peak "list" "$tvx" list "$work/huge.code"
peak "decrypt 2 GiB" "$tvx" decrypt --quiet -C "$work/out" "$work/huge.code"
rm -f "$work/out/huge.bin" "$work/huge.code"
peak "compress + encrypt 2 GiB" "$tvx" encrypt --quiet --compress -o "$work/huge.code" "$work/huge.bin"
peak "decrypt compressed 2 GiB" "$tvx" decrypt --quiet -C "$work/out" "$work/huge.code"
peak "compress + encrypt documents" "$tvx" encrypt --quiet --compress -o "$work/docs2.code" "$work"/docs/*
rm -f "$work/out/huge.bin" "$work/huge.code" "$work/huge.bin" "$work/docs2.code"

fi
compression_rows

# ---------------------------------------------------------------------------------------------
# Report

cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "$(nproc) cores ($cpu), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(df -T "$work" | awk 'NR == 2 { print $2 }') in $(dirname "$work"); load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg); $runs runs of each command"
echo
echo "| operation | tvx s | other s | ratio | target | tvx MiB | other MiB |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}" "${core_rows[@]}"
echo
printf '%s\n' "${core_sizes[@]}"
((only_cores)) && exit 0
echo
echo "| copy floor | tvx s | dd s | ratio | target | tvx MiB | dd MiB | tvx CPU s | dd CPU s | CPU ratio | CPU target |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${floor_rows[@]}"
echo
awk -v c="$docs_code" -v z="$docs_zip" -v f="$docs_files" -v b="$docs_bytes" 'BEGIN {
  printf "documents: %d files, %d bytes; tvx --compress %d bytes, zip -6 %d bytes: %.3f\n", f, b, c, z, c / z }'
echo
echo "| tvx on a 2 GiB file | peak MiB | s |"
echo "|---|---|---|"
printf '%s\n' "${mem_rows[@]}"
