# Sourced by the Windows build scripts: unpacks the source of one of Debian's own packages with
# apt-get source, adding Debian 12's source lists when they are missing.

# shellcheck source=scripts/apt-wait.sh
. "$(dirname "${BASH_SOURCE[0]}")/apt-wait.sh"

# fetch_source PACKAGE[=VERSION] FOLDER: prints the unpacked source folder of PACKAGE under FOLDER,
# fetching it the first time.
fetch_source() {
  local package=${1%%=*} where=$2 folder
  folder=$(find "$where" -maxdepth 1 -type d -name "$package-*" 2>/dev/null | sort | tail -n 1)
  if [ -z "$folder" ]; then
    if ! grep -rqs "^Types:.*deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
      echo "Adding the Debian 12 source lists" >&2
      printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm bookworm-updates" \
        "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
        $apt_sudo tee /etc/apt/sources.list.d/debian-sources.sources >/dev/null
      apt_get update -qq
    fi
    mkdir -p "$where"
    (cd "$where" && apt-get source -qq "$1" >&2)
    folder=$(find "$where" -maxdepth 1 -type d -name "$package-*" | sort | tail -n 1)
  fi
  echo "$folder"
}
