#!/usr/bin/env bash
# Every file of the sources that the README, CONTRIBUTING.md and the manual page name is there,
# and so is every section that a link names: a path counts where it is a code span of one word,
# a link's target (a section of the same page too) or a word of the manual page, and begins with
# a folder or file at the top of the sources (build/ is made, not kept, and so is left out).
# Usage: guide_paths_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$1
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1

# The sources' own top entries, whether or not they are a git checkout.
top=" $(cd "${source_dir}" && find . -mindepth 1 -maxdepth 1 ! -name build ! -name .git -printf '%P ') "

# The one-word code spans and link targets of a Markdown page, one a line; fenced blocks are
# commands to type, whose words are the build's or the shell's, not the sources'.
markdown_names() {
  awk '/^ *```/ { fenced = !fenced; next } !fenced' "$1" |
    awk 'BEGIN { RS = "`" } NR % 2 == 0 && !/[[:space:]]/ { print }'
  grep -oE '\]\([^)[:space:]]+\)' "$1" | sed 's/^](//; s/)$//' | grep -vE '^[a-z]+:'
}

# The manual page's words, its font changes and quotes taken off.
manual_names() {
  sed 's/\\f[BIRP]//g; s/\\(aq//g' "$1" | tr -s '[:space:]"' '\n\n'
}

# The GitHub anchor that a heading gets.
anchor_of() {
  tr '[:upper:]' '[:lower:]' <<<"$1" | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

is_source_path() {
  [[ -n "${1%%/*}" && "${top}" == *" ${1%%/*} "* ]]
}

check() {
  local guide=$1 name=$2 path section
  path=${name%%#*}
  # A link to a section of the same page.
  path=${path:-${guide}}
  [[ "${name}" == *#* ]] && section=${name#*#} || section=""
  is_source_path "${path}" || return 0
  if [[ ! -e "${source_dir}/${path}" ]]; then
    fail "${guide} names ${path}, which the sources do not have"
  elif [[ -n "${section}" ]]; then
    local heading anchors=" "
    while read -r heading; do
      anchors+="$(anchor_of "${heading}") "
    done < <(sed -nE 's/^#+ //p' "${source_dir}/${path}")
    [[ "${anchors}" == *" ${section} "* ]] ||
      fail "${guide} links to ${name}, a section that ${path} does not have"
  fi
}

count=0
for guide in README.md CONTRIBUTING.md man/distance.1.in; do
  if [[ "${guide}" == *.md ]]; then
    mapfile -t names < <(markdown_names "${source_dir}/${guide}")
  else
    mapfile -t names < <(manual_names "${source_dir}/${guide}")
  fi
  for name in "${names[@]}"; do
    [[ "${name}" == "#"* ]] || is_source_path "${name%%#*}" && count=$((count + 1))
    check "${guide}" "${name}"
  done
done
# A change that stopped this test from finding paths at all would pass it.
((count > 20)) || fail "only ${count} paths found in the guides"

finish "the guides name ${count} paths of the sources, each there"
