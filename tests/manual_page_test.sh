#!/usr/bin/env bash
# The manual page renders without a warning, man shows it with the program's version, and its
# examples are what the program writes.
# Usage: manual_page_test.sh BUILD_DIR VERSION PROGRAM [EMULATOR...] (the program's command)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1
build_dir=$1
version=$2
# A failure names the line of the page's source, which configure copies line for line.
page=man/distance.1.in
EXAMPLES_SOURCE=$(dirname "${BASH_SOURCE[0]}")/../${page}
EXAMPLES_SOURCE_NAME=${page}

warnings=$(groff -man -ww -z "${build_dir}/distance.1" 2>&1)
if [[ -n "${warnings}" ]]; then
  echo "groff warns:"
  sed -E "s|[^ :]*distance[.]1:([0-9]+):|${page}:\1:|" <<<"${warnings}"
  exit 1
fi
# As plain ASCII, so that the examples read as they are typed.
shown=$(LC_ALL=C MANPAGER=cat MANWIDTH=80 man -l "${build_dir}/distance.1.gz" 2>&1) || {
  echo "man -l failed: ${shown}"
  exit 1
}
for expected in "distance - distance between two points of the plane" "EXIT STATUS" \
  "distance ${version}"; do
  if [[ "${shown}" != *"${expected}"* ]]; then
    echo "${page}: man -l does not show: ${expected}"
    echo "${shown}"
    exit 1
  fi
done
check_examples "the manual page" "${shown}" "${@:3}"
# A copy whose first example shows a wrong first line must name that example's line of the source.
first=$(grep -n -m 1 '^[$] printf ' "${EXAMPLES_SOURCE}" | cut -d: -f1)
broken=$(awk 'after { $0 = "not what it writes"; after = 0 } /^ *[$] printf / && !seen++ { after = 1 }
  { print }' <<<"${shown}")
named=$(check_examples "the manual page" "${broken}" "${@:3}")
[[ "${named}" == *"FAILED: ${page}:${first}: shows for"* ]] ||
  fail "a wrong example is not named as ${page}:${first}:"$'\n'"${named}"
finish "the manual page renders cleanly, and its examples hold"
