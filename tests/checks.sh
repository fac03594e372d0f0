# Sourced by the shell tests: a scratch folder that goes at exit, failures that are told and
# counted, so that a test names every fault it finds before it fails, patterns over an output, and
# the examples that a text shows.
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

# Where the Nth example (from 0) stands: FILE:LINE, in EXAMPLES_SOURCE where that is set, a file
# that TEXT was rendered from (the manual page's source), whose lines that begin with "$ printf"
# are the examples; else in TEXT itself, as NAME:LINE.
example_line() {
  local name=$1 text=$2 command=$3 nth=$4 line
  if [[ -n "${EXAMPLES_SOURCE:-}" ]]; then
    line=$(grep -n '^[$] printf ' "${EXAMPLES_SOURCE}" | sed -n "$((nth + 1))p" | cut -d: -f1)
    echo "${EXAMPLES_SOURCE_NAME:-${EXAMPLES_SOURCE}}:${line}"
  else
    echo "${name}:$(grep -n -m 1 -x -F -- "${command}" <<<"${text}" | cut -d: -f1)"
  fi
}

# check_examples NAME TEXT PROGRAM...: each example that TEXT shows, a line
# `$ printf '...' | distance` and the lines under it up to a blank line or a fence, is what PROGRAM
# writes for that input, on standard output and error together, blanks at either end of a line
# aside.
check_examples() {
  local name=$1 text=$2 command input want got found=0
  shift 2
  while IFS= read -r command; do
    input=${command#*printf \'}
    input=${input%\' | distance}
    want=$(command=${command} awk 'found && (/^ *$/ || /^```/) { exit } found { print }
      $0 == ENVIRON["command"] { found = 1 }' <<<"${text}" | sed -E 's/^ +//; s/ +$//')
    # shellcheck disable=SC2059 # the example's input is printf's format, as the example runs it
    got=$(printf "${input}" | "$@" 2>&1 | tr -d '\r' | sed -E 's/ +$//')
    [[ "${got}" == "${want}" ]] ||
      fail "$(example_line "${name}" "${text}" "${command}" "${found}"): shows for" \
        "${input}:"$'\n'"${want}"$'\n'"where the program writes:"$'\n'"${got}"
    found=$((found + 1))
  done < <(grep -E "^ *[$] printf '[^']*' [|] distance$" <<<"${text}")
  ((found)) || fail "${name} shows no example"
}

# program_on_path COMMAND...: `distance` runs COMMAND, for the lines that a page shows.
program_on_path() {
  mkdir -p "${work}/bin"
  printf '#!/bin/sh\nexec%s "$@"\n' "$(printf ' %q' "$@")" >"${work}/bin/distance"
  chmod +x "${work}/bin/distance"
  PATH=${work}/bin:${PATH}
}

# What the program writes for a piped 0 0 3 4 up to its pause, whose text is Windows' own there:
# the tests' own copy, which a change of the program makes stale, so that they fail on this line.
sample_output='Enter a coordinate set
x: y: Enter a coordinate set
x: y: The distance between the two points is: 5.00
'

# check_sample NAME OUTPUT: OUTPUT holds the sample's whole lines.
check_sample() {
  local got=${2//$'\r'/}
  [[ "${got}" == *"${sample_output}"* ]] ||
    fail "$1 writes:"$'\n'"${got}"$'\n'"expected (tests/checks.sh:$(grep -n -m 1 '^sample_output=' \
      "${BASH_SOURCE[0]}" | cut -d: -f1)):"$'\n'"${sample_output}"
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
