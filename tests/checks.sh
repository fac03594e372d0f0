# Sourced by the shell tests: a scratch folder that goes at exit, failures that are told and
# counted, so that a test names every fault it finds before it fails, and patterns over an output.
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
failures=0

fail() {
  echo "  FAILED: $*"
  failures=$((failures + 1))
}

# expect NAME OUTPUT PATTERN...: each extended regular expression matches a line; one that starts
# with ! matches none.
expect() {
  local name=$1 out=$2 pattern
  shift 2
  for pattern in "$@"; do
    if [[ "${pattern}" == "!"* ]]; then
      grep -E -q -- "${pattern#!}" <<<"${out}" && fail "${name}: '${pattern#!}' in:"$'\n'"${out}"
    else
      grep -E -q -- "${pattern}" <<<"${out}" || fail "${name}: no '${pattern}' in:"$'\n'"${out}"
    fi
  done
}

# Ends the test: with the count where anything failed, else with SUMMARY.
finish() {
  if ((failures)); then
    echo "${failures} failure(s)"
    exit 1
  fi
  echo "$1"
}

# What Debian's own tool, dpkg-shlibdeps (dpkg-dev, which lintian brings), computes that a
# program of this machine's architecture depends on: empty for one that loads no library.
debian_depends() {
  local dir="${work}/shlibdeps"
  mkdir -p "${dir}/debian"
  printf 'Source: distance\n\nPackage: distance\nArchitecture: any\n' >"${dir}/debian/control"
  (cd "${dir}" && dpkg-shlibdeps -O "$(realpath "$1")" 2>"${dir}/errors") |
    sed -n 's/^shlibs:Depends=//p'
}
