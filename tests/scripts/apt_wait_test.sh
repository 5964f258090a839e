#!/usr/bin/env bash
# apt_get of scripts/apt-wait.sh waits while another process holds apt's locks instead of failing
# at once: `apt-get update` of a private apt state whose lists' lock is held for three seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "apt-get update runs as root only" >&2
  exit 77
fi
work=$(mktemp -d)
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts"
: >"$work/sources.list"
cat >"$work/apt.conf" <<CONF
Dir::State::Lists "$work/lists/";
Dir::Cache "$work/cache/";
Dir::Etc::sourcelist "$work/sources.list";
Dir::Etc::sourceparts "$work/parts";
CONF
export APT_CONFIG=$work/apt.conf

# The lock as apt takes it (fcntl), held until three seconds after it was taken.
python3 - "$work/lists/lock" "$work/locked" <<'PY' &
import fcntl, sys, time
lock = open(sys.argv[1], "w")
fcntl.lockf(lock, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(3)
PY
holder=$!
while [ ! -e "$work/locked" ]; do sleep 0.1; done

# shellcheck source=scripts/apt-wait.sh
. "$root/scripts/apt-wait.sh"
start=$(date +%s)
if ! apt_get update -qq; then
  echo "FAIL: apt-get update did not wait for the lock" >&2
  exit 1
fi
waited=$(($(date +%s) - start))
if [ "$waited" -lt 1 ]; then
  echo "FAIL: apt-get update returned before the lock was free" >&2
  exit 1
fi
echo "apt-get update waited ${waited}s for the lock"
