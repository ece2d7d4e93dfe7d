# Sourced by the Debian package tests: they need root, and run one at a time
# on a machine (a lock in /run/lock, which the next boot empties), so each
# finds the machine as the previous one left it.
fail() { echo "$*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "skipped: installing a package needs root"; exit 77; }
exec 9>/run/lock/hollowdrawn-package-test
flock -w 600 9 || fail "another package test has held the lock for ten minutes"

# package_installed NAME: dpkg knows NAME in any state but "not installed".
package_installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) || return 1
  [[ -n "$status" && "$status" != not-installed ]]
}
