#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing: scripts/apt-install.sh PACKAGE...
# Another apt-get or dpkg may hold apt's locks (an unattended upgrade, a second build): each step
# waits for them (scripts/apt-wait.sh) instead of failing at once.
set -euo pipefail

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# shellcheck source=scripts/apt-wait.sh
. "$(dirname "$0")/apt-wait.sh"

echo "Installing: ${missing[*]}" >&2
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
