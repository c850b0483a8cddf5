# shellcheck shell=bash
# Sourced by scripts/sample.sh, scripts/test.sh and .ci/run: finds which of the Debian packages in
# scripts/packages.txt a command uses and lacks, and installs them with apt-get when run as root
# (or, given --install-deps, through sudo). Otherwise it installs nothing and prints the
# `sudo apt-get install ...` line.
#
#   gtia_prepare_packages COMMAND INSTALL [PACKAGE...]
#     COMMAND: sample, test or ci (the COMMANDS column); INSTALL: yes (--install-deps) or no;
#     PACKAGE...: more packages the command needs this time (such as ninja-build for -G Ninja).
#   Afterwards GTIA_MISSING_NEEDED and GTIA_MISSING_OPTIONAL list what is still missing (words
#   separated by spaces) and GTIA_INSTALL_LINE the line that would install it. Returns 1 only
#   when apt-get failed on a package the command cannot do without.

gtia_packages_list="$(dirname "${BASH_SOURCE[0]}")/packages.txt"

# The NEED values that a command cannot do without; the others it uses when they are there.
# CI builds everything, so gtia9's packages are needed there.
gtia_needed_kinds() {
  case "$1" in
    ci) echo "build gtia9 tests fuzz" ;;
    test) echo "build tests" ;;
    *) echo "build" ;;
  esac
}

# The packages of COMMAND whose NEED is among the words in KINDS (all kinds when KINDS is "*").
gtia_packages_of() {
  awk -v command="$1" -v kinds=" $2 " '
    /^[ \t]*(#|$)/ { next }
    {
      n = split($3, commands, ",")
      for (i = 1; i <= n; ++i) {
        if (commands[i] == command && (kinds == " * " || index(kinds, " " $2 " ") > 0)) { print $1; break }
      }
    }' "$gtia_packages_list"
}

# What the list says a package is for.
gtia_package_purpose() {
  awk -v name="$1" '$1 == name { $1 = $2 = $3 = ""; sub(/^ +/, ""); print; exit }' "$gtia_packages_list"
}

gtia_package_installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

gtia_missing_of() {
  local package
  for package in "$@"; do
    gtia_package_installed "$package" || printf '%s ' "$package"
  done
}

# Lists each missing package with its purpose, on standard error.
gtia_describe_missing() {
  local package
  for package in "$@"; do
    printf '  %-20s %s\n' "$package" "$(gtia_package_purpose "$package")" >&2
  done
}

gtia_apt_log=""

# apt-get install, quietly; on failure the end of its output goes to standard error.
gtia_apt_install() {
  if ! DEBIAN_FRONTEND=noninteractive $gtia_apt install -y -qq --no-install-recommends "$@" \
      </dev/null >"$gtia_apt_log" 2>&1; then
    tail -n 5 "$gtia_apt_log" | sed 's/^/    /' >&2
    return 1
  fi
}

gtia_prepare_packages() {
  local command=$1 install=$2
  shift 2
  GTIA_MISSING_NEEDED=""
  GTIA_MISSING_OPTIONAL=""
  GTIA_INSTALL_LINE=""
  if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    echo "note: not a Debian system (no dpkg-query or apt-get), so the packages in scripts/packages.txt are" >&2
    echo "      not checked: install their equivalents yourself (README.md, \"On other systems\")" >&2
    return 0
  fi
  local needed optional all package
  needed="$(gtia_packages_of "$command" "$(gtia_needed_kinds "$command")" | tr '\n' ' ') $*"
  all=$(gtia_packages_of "$command" "*" | tr '\n' ' ')
  optional=""
  for package in $all; do
    case " $needed " in *" $package "*) ;; *) optional="$optional $package" ;; esac
  done
  # shellcheck disable=SC2086  # the lists are words
  GTIA_MISSING_NEEDED=$(gtia_missing_of $needed)
  # shellcheck disable=SC2086
  GTIA_MISSING_OPTIONAL=$(gtia_missing_of $optional)
  [ -n "$GTIA_MISSING_NEEDED$GTIA_MISSING_OPTIONAL" ] || return 0
  GTIA_INSTALL_LINE="sudo apt-get install $GTIA_MISSING_NEEDED$GTIA_MISSING_OPTIONAL"
  GTIA_INSTALL_LINE=${GTIA_INSTALL_LINE% }

  gtia_apt=""
  if [ "$(id -u)" -eq 0 ]; then
    gtia_apt="apt-get"
  elif [ "$install" = yes ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "error: --install-deps needs sudo, which is not installed; as root, run: ${GTIA_INSTALL_LINE#sudo }" >&2
      return 1
    fi
    gtia_apt="sudo apt-get"
  fi
  if [ -z "$gtia_apt" ]; then
    echo "These Debian packages are missing:" >&2
    # shellcheck disable=SC2086
    gtia_describe_missing $GTIA_MISSING_NEEDED $GTIA_MISSING_OPTIONAL
    echo "To install them:  $GTIA_INSTALL_LINE" >&2
    echo "(or run this command again with --install-deps, or as root)" >&2
    return 0
  fi

  gtia_apt_log=$(mktemp)
  local status=0
  echo "Installing with apt-get: $GTIA_MISSING_NEEDED$GTIA_MISSING_OPTIONAL" >&2
  if ! DEBIAN_FRONTEND=noninteractive $gtia_apt update -qq </dev/null >"$gtia_apt_log" 2>&1; then
    echo "warning: apt-get update failed; installing from the package lists as they are:" >&2
    tail -n 5 "$gtia_apt_log" | sed 's/^/    /' >&2
  fi
  if [ -n "$GTIA_MISSING_NEEDED" ]; then
    # shellcheck disable=SC2086
    if ! gtia_apt_install $GTIA_MISSING_NEEDED; then
      echo "error: apt-get could not install $GTIA_MISSING_NEEDED" >&2
      status=1
    fi
  fi
  # One package that cannot be had (a mirror without it, another release) must not keep the
  # others out: after a failure, each goes on its own.
  # shellcheck disable=SC2086
  if [ -n "$GTIA_MISSING_OPTIONAL" ] && ! gtia_apt_install $GTIA_MISSING_OPTIONAL 2>/dev/null; then
    for package in $GTIA_MISSING_OPTIONAL; do
      gtia_apt_install "$package" ||
        echo "warning: apt-get could not install $package: $(gtia_package_purpose "$package") is left out" >&2
    done
  fi
  # shellcheck disable=SC2086
  GTIA_MISSING_NEEDED=$(gtia_missing_of $GTIA_MISSING_NEEDED)
  # shellcheck disable=SC2086
  GTIA_MISSING_OPTIONAL=$(gtia_missing_of $GTIA_MISSING_OPTIONAL)
  rm -f "$gtia_apt_log"
  if [ -n "$GTIA_MISSING_NEEDED$GTIA_MISSING_OPTIONAL" ]; then
    GTIA_INSTALL_LINE="sudo apt-get install $GTIA_MISSING_NEEDED$GTIA_MISSING_OPTIONAL"
    GTIA_INSTALL_LINE=${GTIA_INSTALL_LINE% }
  else
    GTIA_INSTALL_LINE=""
  fi
  return "$status"
}

# Prints, on standard error, what is left out because of the packages still missing.
gtia_report_left_out() {
  [ -n "$GTIA_MISSING_NEEDED$GTIA_MISSING_OPTIONAL" ] || return 0
  echo "Left out, because these Debian packages are missing:" >&2
  # shellcheck disable=SC2086
  gtia_describe_missing $GTIA_MISSING_NEEDED $GTIA_MISSING_OPTIONAL
  echo "To install them:  $GTIA_INSTALL_LINE" >&2
}
