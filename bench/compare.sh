#!/usr/bin/env bash
# Measures tvx against public tools doing the same work on the same files, in one run: the two
# commands of a pair alternate (AB, BA, AB, ...), and the table gives the median wall time of
# each, their ratio and the peak memory. Absolute times on a shared machine are noise; the
# ratios are the result. Takes a few minutes and about 5 GiB of free space in TMPDIR. Not a test:
# run it by hand on a quiet machine (docs/performance.md holds a run and how to read it).
#
# Usage: bench/compare.sh [-n RUNS] [-g all|sealed|cores|mount|small] [-c] [-m] [-s]
#   -n RUNS                                 runs of each command (default 5)
#   -g sealed                               only the 1 GiB rows of both formats against each other
#                                           (on all cores and on 2), age and 7z, and the key
#                                           derivation (about 2 GiB free)
#   -g cores, -c                            only the rows of compression at 1, 2, 4 and all cores
#   -g mount, -m                            only the mount rows (FUSE)
#   -g small, -s                            only the rows of 20,000 small files at 1, 2, 4 and all cores
#   TVX=path/to/tvx                         another build (default build/release/cli/tvx)
#   SPARSE_CONTAINER=path/to/sparse_container
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tvx=${TVX:-$root/build/release/cli/tvx}
sparse_container=${SPARSE_CONTAINER:-$root/build/release/bench/sparse_container}
runs=5
group=all
while getopts "n:g:cms" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    g) group=$OPTARG ;;
    c) group=cores ;;
    m) group=mount ;;
    s) group=small ;;
    *) echo "usage: $0 [-n RUNS] [-g all|sealed|cores|mount|small] [-c] [-m] [-s]" >&2; exit 2 ;;
  esac
done
[[ $group == all || $group == sealed || $group == cores || $group == mount || $group == small ]] ||
  { echo "usage: $0 [-n RUNS] [-g all|sealed|cores|mount|small] [-c] [-m] [-s]" >&2; exit 2; }
for tool in "$tvx" "$sparse_container"; do
  [[ -x $tool ]] || { echo "missing $tool (scripts/build.sh release)" >&2; exit 1; }
done
for tool in openssl zip unzip pigz taskset dd age age-keygen 7z /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh test)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-bench.XXXXXX")
trap 'fusermount3 -u "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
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
      # Writes still pending from the run before would be paid by this one.
      if [[ $side == a ]]; then
        eval "$prep_a"
        sync
        eval "measure $cmd_a"
        times_a+=("$seconds"); mem_a+=("$peak_kib"); cpu_a+=("$cpu")
      else
        eval "$prep_b"
        sync
        eval "measure $cmd_b"
        times_b+=("$seconds"); mem_b+=("$peak_kib"); cpu_b+=("$cpu")
      fi
    done
  done
  local ta tb ma mb
  ta=$(printf '%s\n' "${times_a[@]}" | median)
  last_times="$(printf '%s\n' "${times_a[@]}" | median) $(printf '%s\n' "${times_b[@]}" | median)"
  last_mem="$(printf '%s\n' "${mem_a[@]}" | largest) $(printf '%s\n' "${mem_b[@]}" | largest)"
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

# peer LABEL TARGET PREP_A "CMD_A..." PREP_B "CMD_B...": a pair whose row also gives the cores each
# side kept busy (its CPU time over its wall time, medians of each).
peer_rows=()
peer() {
  pair "$@"
  unset 'rows[-1]'
  read -r ta tb <<<"$last_times"
  read -r ma mb <<<"$last_mem"
  read -r ca cb _ <<<"$last_cpu_ratio"
  peer_rows+=("$(awk -v l="$1" -v t="$2" -v ta="$ta" -v tb="$tb" -v ca="$ca" -v cb="$cb" -v ma="$ma" -v mb="$mb" 'BEGIN {
    printf "| %s | %.3f | %.3f | %.2f | %s | %.1f | %.1f | %.1f | %.1f |", l, ta, tb, ta / tb, t, ca / ta, cb / tb, ma / 1024, mb / 1024 }')")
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

# Many small files: 20,000 of 1 to 8 KiB (random bytes, which neither side compresses), packed
# and restored over the files of an earlier run, on 1, 2, 4 and all cores (taskset). The peers:
# zip storing (-0), tar into age (to a recipient key, so no prompt), unzip over existing files.

small_rows=()
small_counts=()
small_files() {
  log "building 20,000 small files"
  mkdir -p "$work/s20k" "$work/s20k-tvx" "$work/s20k-zip"
  head -c $((20000 * 8192)) /dev/urandom | (cd "$work/s20k" && split -a 5 -d -b 8192 --additional-suffix=.bin - f)
  local k
  for ((k = 0; k < 8; k++)); do
    ls "$work/s20k" | awk -v k=$k 'NR % 8 == k' | (cd "$work/s20k" && xargs truncate -s $((1024 * (k + 1))))
  done
  age-keygen -o "$work/age.key" 2>/dev/null
  local recipient
  recipient=$(age-keygen -y "$work/age.key")
  "$tvx" encrypt --quiet -o "$work/s20k.code" "$work"/s20k/*
  zip -q -0 -j "$work/s20k.zip" "$work"/s20k/*
  "$tvx" decrypt --quiet -C "$work/s20k-tvx" "$work/s20k.code"
  unzip -q "$work/s20k.zip" -d "$work/s20k-zip"
  local cores on
  for cores in $core_counts; do
    on="taskset -c 0-$((cores - 1))"
    pair "encrypt 20,000 files of 1-8 KiB / zip -q -0, $cores cores" "≤ 1.0" \
      'rm -f "$work/s.code"' "$on"' "$tvx" encrypt --quiet -o "$work/s.code" "$work"/s20k/*' \
      'rm -f "$work/s.zip"' "$on"' zip -q -0 -j "$work/s.zip" "$work"/s20k/*'
    pair "encrypt 20,000 files of 1-8 KiB / tar c \\\\| age, $cores cores" "≤ 1.0" \
      'rm -f "$work/s.code"' "$on"' "$tvx" encrypt --quiet -o "$work/s.code" "$work"/s20k/*' \
      'rm -f "$work/s.age"' "$on"' bash -c "tar cf - -C \"\$1\" s20k | age -r \"\$2\" -o \"\$1/s.age\"" tar "$work" "$recipient"'
    pair "decrypt --force over 20,000 existing files / unzip -q -o, $cores cores" "≤ 2" \
      ':' "$on"' "$tvx" decrypt --quiet --force -C "$work/s20k-tvx" "$work/s20k.code"' \
      ':' "$on"' unzip -q -o "$work/s20k.zip" -d "$work/s20k-zip"'
    small_rows+=("${rows[@]: -3}")
    rows=("${rows[@]:0:${#rows[@]}-3}")
  done
  cmp -s "$work/s20k-tvx/f00007.bin" "$work/s20k/f00007.bin" || { echo "decrypted small file differs" >&2; exit 1; }
  # What each run asks of the system, per file, where strace is installed.
  if command -v strace >/dev/null; then
    local call
    rm -f "$work/s.code"
    strace -f -c -o "$work/enc.strace" "$tvx" encrypt --quiet -o "$work/s.code" "$work"/s20k/* 2>/dev/null
    strace -f -c -o "$work/dec.strace" "$tvx" decrypt --quiet --force -C "$work/s20k-tvx" "$work/s20k.code" 2>/dev/null
    for call in openat newfstatat fcntl lseek getcwd read write fsync fdatasync syncfs renameat linkat; do
      small_counts+=("$(awk -v c="$call" '$NF == c { n = ($4 ~ /^[0-9]+$/) ? $4 : 0 } END { printf "%s", n + 0 }' "$work/enc.strace") $(awk -v c="$call" '$NF == c { n = ($4 ~ /^[0-9]+$/) ? $4 : 0 } END { printf "%s", n + 0 }' "$work/dec.strace") $call")
    done
  fi
  rm -rf "$work/s20k" "$work/s20k-tvx" "$work/s20k-zip" "$work"/s20k.* "$work"/s.*
}

print_small_files() {
  echo "| 20,000 small files | tvx s | other s | ratio | target | tvx MiB | other MiB |"
  echo "|---|---|---|---|---|---|---|"
  printf '%s\n' "${small_rows[@]}"
  if ((${#small_counts[@]})); then
    echo
    echo "| system call (strace -f -c) | encrypt of 20,000 files | decrypt --force over them |"
    echo "|---|---|---|"
    local line
    for line in "${small_counts[@]}"; do
      read -r e d c <<<"$line"
      echo "| $c | $e | $d |"
    done
  fi
}

if [[ $group == small ]]; then
  small_files
  echo
  echo "$(nproc) cores, $(df -T "$work" | awk 'NR == 2 { print $2 }') in $(dirname "$work"); load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg); $runs runs of each command"
  echo
  print_small_files
  exit 0
fi

# tvx mount (FUSE): part of an entry against all of it, and cp out of the mount against decrypt.
# Each timed read starts on a fresh mount, so that the kernel keeps nothing of the last one.

mount_rows=()
mount_bench() {
  if [[ ! -w /dev/fuse ]] || ! command -v fusermount3 >/dev/null; then
    log "mount rows left out: no FUSE here"
    return
  fi
  log "mount corpus: 1 GiB of random bytes, classic and sealed"
  local saved=("${rows[@]}") format
  rows=()
  dd if=/dev/urandom of="$work/m.bin" bs=1M count=1024 iflag=fullblock status=none
  "$tvx" encrypt --quiet -o "$work/m-classic.code" "$work/m.bin"
  "$tvx" encrypt --quiet --format sealed --kdf-cost 1,1 -o "$work/m-sealed.code" "$work/m.bin"
  mkdir -p "$work/mnt" "$work/m-out" "$work/m-copy"
  for format in classic sealed; do
    remount="fusermount3 -u \"\$work/mnt\" 2>/dev/null || true; \"\$tvx\" mount \"\$work/m-$format.code\" \"\$work/mnt\""
    pair "mount, $format: the last 1 MiB of a 1 GiB entry / the whole entry" "≤ 0.02" \
      "$remount" 'dd if="$work/mnt/m.bin" of=/dev/null bs=1M skip=1023 count=1 status=none' \
      "$remount" 'dd if="$work/mnt/m.bin" of=/dev/null bs=1M status=none'
    pair "mount, $format: cp of a 1 GiB entry out of the mount / tvx decrypt of it" "≤ 1.3" \
      "rm -f \"\$work/m-copy/m.bin\"; $remount" 'cp "$work/mnt/m.bin" "$work/m-copy/m.bin"' \
      'rm -f "$work/m-out/m.bin"' '"$tvx" decrypt --quiet -C "$work/m-out" "$work/m-$format.code"'
    cmp -s "$work/m-copy/m.bin" "$work/m.bin" || { echo "the mount's copy differs" >&2; exit 1; }
  done
  fusermount3 -u "$work/mnt" 2>/dev/null || true
  mount_rows=("${rows[@]}")
  rows=("${saved[@]}")
  rm -rf "$work"/m.bin "$work"/m-*.code "$work/m-out" "$work/m-copy"
}

if [[ $group == mount ]]; then
  mount_bench
  echo
  echo "$(nproc) cores, $(df -T "$work" | awk 'NR == 2 { print $2 }') in $(dirname "$work"); load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg); $runs runs of each command"
  echo
  echo "| operation | tvx s | other s | ratio | target | tvx MiB | other MiB |"
  echo "|---|---|---|---|---|---|---|"
  printf '%s\n' "${mount_rows[@]}"
  exit 0
fi

# ---------------------------------------------------------------------------------------------
# Corpus

if [[ $group == all ]]; then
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
fi

# ---------------------------------------------------------------------------------------------
if [[ $group == all || $group == sealed ]]; then
# The sealed format: 1 GiB of random bytes, both formats against each other and against age (with
# a recipient key: no passphrase, no key stretching) and 7z's AES-256 (-mx=0 -mhe=on: stored, its
# names encrypted too; its SHA-256 key stretching is part of its time). The sealed runs use the
# cheapest key derivation, which is measured on its own last. The sealed and classic encrypts put
# the container on the disk before they end; age and 7z do not.

log "sealed: 1 GiB corpus"
mkdir -p "$work/g-out" "$work/g-7z"
dd if=/dev/urandom of="$work/g.bin" bs=1M count=1024 iflag=fullblock status=none
age-keygen -o "$work/age.key" 2>/dev/null
age_recipient=$(age-keygen -y "$work/age.key")
sealed=(--format sealed --kdf-cost 1,1)
"$tvx" encrypt --quiet -o "$work/g.code" "$work/g.bin"
peer "encrypt 1 GiB: sealed / classic" "≤ 1.5" \
  'rm -f "$work/g.sealed"' '"$tvx" encrypt --quiet "${sealed[@]}" -o "$work/g.sealed" "$work/g.bin"' \
  'rm -f "$work/g.code"' '"$tvx" encrypt --quiet -o "$work/g.code" "$work/g.bin"'
peer "decrypt 1 GiB: sealed / classic" "≤ 1.5" \
  'rm -f "$work/g-out/g.bin"' '"$tvx" decrypt --quiet -C "$work/g-out" "$work/g.sealed"' \
  'rm -f "$work/g-out/g.bin"' '"$tvx" decrypt --quiet -C "$work/g-out" "$work/g.code"'
cmp -s "$work/g-out/g.bin" "$work/g.bin" || { echo "decrypted file differs" >&2; exit 1; }
# On 2 cores (the same two for both formats), where the workers are two.
if (( $(nproc) > 2 )); then
  peer "2 cores: encrypt 1 GiB: sealed / classic" "≤ 2" \
    'rm -f "$work/g.sealed"' 'taskset -c 0-1 "$tvx" encrypt --quiet "${sealed[@]}" -o "$work/g.sealed" "$work/g.bin"' \
    'rm -f "$work/g.code"' 'taskset -c 0-1 "$tvx" encrypt --quiet -o "$work/g.code" "$work/g.bin"'
  peer "2 cores: decrypt 1 GiB: sealed / classic" "≤ 2" \
    'rm -f "$work/g-out/g.bin"' 'taskset -c 0-1 "$tvx" decrypt --quiet -C "$work/g-out" "$work/g.sealed"' \
    'rm -f "$work/g-out/g.bin"' 'taskset -c 0-1 "$tvx" decrypt --quiet -C "$work/g-out" "$work/g.code"'
fi
peer "encrypt 1 GiB: sealed / age -r" "≤ 1" \
  'rm -f "$work/g.sealed"' '"$tvx" encrypt --quiet "${sealed[@]}" -o "$work/g.sealed" "$work/g.bin"' \
  'rm -f "$work/g.age"' 'age -r "$age_recipient" -o "$work/g.age" "$work/g.bin"'
peer "decrypt 1 GiB: sealed / age -d" "≤ 0.33" \
  'rm -f "$work/g-out/g.bin"' '"$tvx" decrypt --quiet -C "$work/g-out" "$work/g.sealed"' \
  'rm -f "$work/g.plain"' 'age -d -i "$work/age.key" -o "$work/g.plain" "$work/g.age"'
cmp -s "$work/g.plain" "$work/g.bin" || { echo "age's decryption differs" >&2; exit 1; }
peer "encrypt 1 GiB: classic / age -r" "(info)" \
  'rm -f "$work/g.code"' '"$tvx" encrypt --quiet -o "$work/g.code" "$work/g.bin"' \
  'rm -f "$work/g.age"' 'age -r "$age_recipient" -o "$work/g.age" "$work/g.bin"'
peer "decrypt 1 GiB: classic / age -d" "(info)" \
  'rm -f "$work/g-out/g.bin"' '"$tvx" decrypt --quiet -C "$work/g-out" "$work/g.code"' \
  'rm -f "$work/g.plain"' 'age -d -i "$work/age.key" -o "$work/g.plain" "$work/g.age"'
rm -f "$work/g.plain" "$work/g.age"
peer "encrypt 1 GiB: sealed / 7z a -mx=0 -mhe=on (AES-256)" "(info)" \
  'rm -f "$work/g.sealed"' '"$tvx" encrypt --quiet "${sealed[@]}" -o "$work/g.sealed" "$work/g.bin"' \
  'rm -f "$work/g.7z"' '7z a -bd -mx=0 -mhe=on -p"$TVX_PASSWORD" "$work/g.7z" "$work/g.bin"'
peer "decrypt 1 GiB: sealed / 7z x" "(info)" \
  'rm -f "$work/g-out/g.bin"' '"$tvx" decrypt --quiet -C "$work/g-out" "$work/g.sealed"' \
  'rm -f "$work/g-7z/g.bin"' '7z x -bd -y -p"$TVX_PASSWORD" -o"$work/g-7z" "$work/g.7z"'
cmp -s "$work/g-7z/g.bin" "$work/g.bin" || { echo "7z's extraction differs" >&2; exit 1; }
peer "encrypt 1 GiB: classic / 7z a -mx=0 -mhe=on (AES-256)" "(info)" \
  'rm -f "$work/g.code"' '"$tvx" encrypt --quiet -o "$work/g.code" "$work/g.bin"' \
  'rm -f "$work/g.7z"' '7z a -bd -mx=0 -mhe=on -p"$TVX_PASSWORD" "$work/g.7z" "$work/g.bin"'
peer "decrypt 1 GiB: classic / 7z x" "(info)" \
  'rm -f "$work/g-out/g.bin"' '"$tvx" decrypt --quiet -C "$work/g-out" "$work/g.code"' \
  'rm -f "$work/g-7z/g.bin"' '7z x -bd -y -p"$TVX_PASSWORD" -o"$work/g-7z" "$work/g.7z"'
rm -rf "$work/g.bin" "$work/g.code" "$work/g.sealed" "$work/g.7z" "$work/g-out" "$work/g-7z"
# The default key derivation (3 passes over 256 MiB), apart: listing a one-file container is
# little else. The peak memory column is the derivation's memory.
head -c 3000 /etc/services >"$work/kdf.txt"
"$tvx" encrypt --quiet --format sealed -o "$work/kdf.sealed" "$work/kdf.txt"
"$tvx" encrypt --quiet --format sealed --kdf-cost 1,1 -o "$work/cheap.sealed" "$work/kdf.txt"
peer "key derivation, default cost: list sealed / list sealed at 1 pass, 1 MiB" "(info: s and MiB)" \
  ':' '"$tvx" list "$work/kdf.sealed"' \
  ':' '"$tvx" list "$work/cheap.sealed"'
fi

if [[ $group == all ]]; then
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
[[ $group == sealed ]] || compression_rows

if [[ $group == all ]]; then
  mount_bench
  rows+=("${mount_rows[@]}")
  small_files
fi

# ---------------------------------------------------------------------------------------------
# Report

cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "$(nproc) cores ($cpu), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(df -T "$work" | awk 'NR == 2 { print $2 }') in $(dirname "$work"); load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg); $runs runs of each command"
echo
if [[ $group != cores ]]; then
  echo "| sealed format | tvx s | other s | ratio | target | tvx cores | other cores | tvx MiB | other MiB |"
  echo "|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${peer_rows[@]}"
  echo
fi
[[ $group == sealed ]] && exit 0
echo "| operation | tvx s | other s | ratio | target | tvx MiB | other MiB |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}" "${core_rows[@]}"
echo
printf '%s\n' "${core_sizes[@]}"
[[ $group == cores ]] && exit 0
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
if [[ $group == all ]]; then
  echo
  print_small_files
fi
