#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
if [ -x build/release/ui/tvxencode ]; then
  exec build/release/ui/tvxencode
fi
exec build/release/cli/tvx --help
