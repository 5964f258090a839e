# Sourced by the scripts that run apt-get: apt_get ARGS... runs it as root (through sudo when needed),
# waiting up to ten minutes for another apt-get or dpkg (an unattended upgrade, a second build)
# to let go of apt's locks instead of failing at once.

apt_sudo=""
[ "$(id -u)" -ne 0 ] && apt_sudo="sudo"
apt_wait_seconds=${TVX_APT_WAIT_SECONDS:-600}

# dpkg's lock honours the lock timeout; the package lists' and the archives' locks do not, so a
# refusal to lock is retried until the same time is up.
apt_get() {
  local waited=0 log status
  log=$(mktemp)
  while :; do
    status=0
    DEBIAN_FRONTEND=noninteractive $apt_sudo apt-get -o DPkg::Lock::Timeout="$apt_wait_seconds" "$@" 2>"$log" ||
      status=$?
    if [ $status -eq 0 ] || ! grep -q "Could not get lock\|Unable to lock" "$log" || [ $waited -ge "$apt_wait_seconds" ]; then
      cat "$log" >&2
      rm -f "$log"
      return $status
    fi
    [ $waited -eq 0 ] && echo "Waiting for another apt-get or dpkg to let go of apt's locks" >&2
    sleep 2
    waited=$((waited + 2))
  done
}
