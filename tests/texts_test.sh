#!/usr/bin/env bash
# Every page tells what the built program does. Each run that a page shows is run, and its whole
# output compared: a command line with what it writes, or a dialogue with its typed values. Each
# result that a sentence tells is run too. Each text quoted in prose that looks like the program's
# is a whole line, or a whole part of one, that it writes. Each number of decimals is the result's.
# A stale copy is named by its file and line. The pages that the build makes from a template are
# read as made, by the template's name, whose lines they keep.
# Usage: texts_test.sh SOURCE_DIR BUILD_DIR PROGRAM [EMULATOR...] (the program's command)
set -uo pipefail
source_dir=$1
build_dir=$2
shift 2
here=$(dirname "${BASH_SOURCE[0]}")
source "${here}/checks.sh" || exit 1
program_on_path "$@"

# Each page: its name, the file read, and its format.
pages=(
  "README.md|${source_dir}/README.md|md"
  "CONTRIBUTING.md|${source_dir}/CONTRIBUTING.md|md"
  "man/distance.1.in|${build_dir}/distance.1|man"
  "packaging/windows/README.txt.in|${build_dir}/README.txt|txt"
  "packaging/users_deb.md.in|${build_dir}/users_deb.md|md"
  "packaging/users_tarball.md.in|${build_dir}/users_tarball.md|md"
  "debian/control|${source_dir}/debian/control|plain"
)
# The pages whose first part is the program at work.
showing_runs=(README.md man/distance.1.in packaging/windows/README.txt.in)

# What a run writes, both streams as a terminal shows them, blanks at a line's end aside.
run() {
  printf '%s' "$1" | distance 2>&1 | tr -d '\r' | sed -E 's/ +$//'
}

# What the program writes, for a case of each of its texts at each of the four values.
written=${work}/written
{
  for values in '' '0\n' '0\n0\n' '0\n0\n0\n'; do
    for bad in '' 'abc' '99999999999'; do
      # shellcheck disable=SC2059 # printf's own escapes
      input=$(printf "${values}${bad}")
      run "${input}"
      echo
      printf '%s' "${input}" | distance 2>/dev/null
      echo
      printf '%s' "${input}" | distance 2>&1 >/dev/null
    done
  done
  run '0 0 3 4'
  echo
  distance </ 2>&1
  distance <&- 2>&1
  printf '0 0 3 4' | distance 2>&1 >/dev/full
} | tr -d '\r' >"${written}"
# The system's own words for the causes above, and for the reset connection of the end-to-end
# table's failing reads.
# shellcheck disable=SC2002 # cat's own error is the cause's text
causes=$(cat / 2>&1 | sed 's/.*: //'
  (echo x >/dev/full) 2>&1 | sed 's/.*: //'
  (: <&9) 2>&1 | sed 's/.*: //'
  perl -MPOSIX -e '$! = ECONNRESET; print "$!\n"')
first_line=$(run '' | head -n 1)
last_line=$(run '0 0 3 4' | tail -n 1)
result=$(run '0 0 3 4' | grep -o -E -- '-?[0-9]+(\.[0-9]*)?$' | tail -n 1)
decimals=${result#*.}
[[ "${result}" == *.* ]] || decimals=
decimals=${#decimals}
words=(zero one two three four five six seven eight nine)
long=$(printf '%080d' 0 | tr 0 a)
quote_length=$(run "${long}" | grep -o "'a*'" | head -n 1)
quote_length=$((${#quote_length} - 2))
cut_mark=$(run "${long}" | grep -o "'a*'[^ ]*" | head -n 1)
cut_mark=${cut_mark##*\'}
escape=$(run $'\352' | grep -o "'[^']*'" | head -n 1)
escape=${escape//\'/}

# whole_part TEXT OUTPUT: TEXT is a whole line of OUTPUT, or a whole run of the parts of one split
# after each ": ".
whole_part() {
  awk -v want="$1" '{
      n = 0
      rest = $0
      while ((at = index(rest, ": ")) > 0) { part[++n] = substr(rest, 1, at + 1); rest = substr(rest, at + 2) }
      if (rest != "") part[++n] = rest
      for (i = 1; i <= n; i++) {
        joined = ""
        for (j = i; j <= n; j++) {
          joined = joined part[j]
          sub(/ +$/, "", joined)
          if (joined == want || joined == want ":") found = 1
          joined = joined " "
        }
      }
    }
    END { exit !found }' <<<"$2"
}

parts=${work}/parts
for page in "${pages[@]}"; do
  IFS='|' read -r name file format <<<"${page}"
  [[ -f "${file}" ]] || { fail "${name}: no ${file}"; continue; }
  awk -v name="${name}" -v format="${format}" -f "${here}/page_parts.awk" "${file}"
done >"${parts}"

# The common beginning of two texts, in characters.
common() {
  local a=$1 b=$2 n=0
  while ((n < ${#a} && n < ${#b})) && [[ "${a:n:1}" == "${b:n:1}" ]]; do n=$((n + 1)); done
  echo "${n}"
}

# A dialogue: the values that a user typed end the lines where the program waits, which is where
# its output goes apart for input that ends there, a number and a letter.
dialogue_input() {
  local page=$1 input="" offset=0 a b c at other line rounds=0
  while ((rounds++ < 10)); do
    a=$(run "${input}")
    b=$(run "${input}0"$'\n')
    c=$(run "${input}a"$'\n')
    at=$(common "${a}" "${b}")
    for other in "$(common "${a}" "${c}")" "$(common "${b}" "${c}")"; do
      ((other < at)) && at=${other}
    done
    line=${page:at + offset}
    line=${line%%$'\n'*}
    [[ -n "${line}" ]] || break
    input+=${line}$'\n'
    offset=$((offset + ${#line} + 1))
    printf '%d %s\n' "${at}" "${line}"
  done
}

# What a terminal shows of a dialogue: the output, each typed line echoed where it was read.
dialogue_screen() {
  local out at typed moved=0
  out=$(run "$1")
  while read -r at typed; do
    out=${out:0:at + moved}${typed}$'\n'${out:at + moved}
    moved=$((moved + ${#typed} + 1))
  done <<<"$2"
  printf '%s' "${out}"
}

# A dialogue without its typed values, as the program writes it.
untyped() {
  local page=$1 at typed moved=0 from=0 out=""
  while read -r at typed; do
    [[ -n "${typed}" ]] || continue
    out+=${page:from:at + moved - from}
    moved=$((moved + ${#typed} + 1))
    from=$((at + moved))
  done <<<"$2"
  printf '%s' "${out}${page:from}"
}

shown=${work}/shown
: >"${shown}"
declare -A runs=()
while IFS=$'\t' read -r kind name line text rest; do
  case "${kind}" in
    run)
      block=$(printf '%s' "${text}" | tr '\036' '\n' | sed -E 's/ +$//')
      first=${block%%$'\n'*}
      if [[ "${first}" =~ ^\$\ printf\ \'([^\']*)\'\ \|\ distance$ ]]; then
        # shellcheck disable=SC2059 # the example's input is printf's format, as it runs it
        got=$(printf "${BASH_REMATCH[1]}" | distance 2>&1 | tr -d '\r' | sed -E 's/ +$//')
        want=${block#*$'\n'}
        printf '%s\n' "${want}" >>"${shown}"
      elif [[ "${first}" == "${first_line}" || "${block##*$'\n'}" == "${last_line}" ]]; then
        reads=$(dialogue_input "${block}")
        input=$(while read -r _ typed; do printf '%s\n' "${typed}"; done <<<"${reads}")
        got=$(dialogue_screen "${input}"$'\n' "${reads}")
        want=${block}
        untyped "${block}" "${reads}" >>"${shown}"
        echo >>"${shown}"
      else
        tr '\036' '\n' <<<"${text}" | awk -v name="${name}" -v line="${line}" \
          '{ printf "quote\t%s\t%d\t%s\n", name, line + NR - 1, $0 }' >>"${work}/block_quotes"
        continue
      fi
      runs[${name}]=1
      [[ "${got}" == "${want}" ]] ||
        fail "${name}:${line}: shows:"$'\n'"${want}"$'\n'"where the program writes:"$'\n'"${got}"
      ;;
    claim | typed)
      # shellcheck disable=SC2059 # the claim's input is printf's format, as a page writes it
      [[ "${kind}" == claim ]] && input=$(printf "${text}") || input=${text}$'\n'
      got=$(run "${input}")
      whole_part "${rest}" "${got}" ||
        fail "${name}:${line}: tells that '${text}' gives '${rest}', where the program writes:"$'\n'"${got}"
      ;;
    escape)
      [[ "${escape}" == "${text%% *}"* && ("${text}" != *lowercase* || "${escape}" == "${escape,,}") ]] ||
        fail "${name}:${line}: tells that a byte shows as ${text}, where the program shows 0xea as ${escape}"
      ;;
    cut)
      [[ "${text}" == "${cut_mark}" ]] ||
        fail "${name}:${line}: tells of ${text} after a quote cut, where the program writes ${cut_mark}"
      ;;
    quoted)
      ((text == quote_length)) ||
        fail "${name}:${line}: tells of quotes of at most ${text} characters, where the program quotes ${quote_length}"
      ;;
    loose) fail "${name}:${line}: a result told as no check can run it: '${text}'" ;;
    decimals)
      count=${text}
      for n in "${!words[@]}"; do [[ "${text}" == "${words[n]}" ]] && count=${n}; done
      ((count == decimals)) || fail "${name}:${line}: tells of ${text} decimals, where the program prints ${result}"
      ;;
  esac
done <"${parts}"
for name in "${showing_runs[@]}"; do
  [[ -n "${runs[${name}]:-}" ]] || fail "${name} shows no run of the program"
done

# Every other file but the program's sources and this test's own: the tests' and scripts' copies,
# which their own runs check, some in builds other than this one.
mapfile -t others < <(cd "${source_dir}" && find . \( -name .git -o -name build -o -name 'obj-*' \
  -o -name src -o -name corpus -o -name key_corpus -o -name .debhelper -o -name tmp \) -prune \
  -o -type f ! -name texts_test.sh ! -name whole_parts.awk ! -name page_parts.awk \
  ! -name README.md ! -name CONTRIBUTING.md ! -name '*.1.in' ! -name '*.txt.in' ! -name '*.md.in' \
  -print | sed 's|^\./||' | sort)
(cd "${source_dir}" && grep -I -n -H '' "${others[@]}") |
  awk '{
    at = index($0, ":"); file = substr($0, 1, at - 1); rest = substr($0, at + 1)
    at = index(rest, ":"); line = substr(rest, 1, at - 1); rest = substr(rest, at + 1)
    if (rest ~ /^[ \t]*(#|\/\/|\/\*|\*)/) next
    n = split(rest, piece, /["'\''`|*%${}\[\]()]|\\[nrt]?|\.\.\.|  +/)
    for (i = 1; i <= n; i++) printf "piece\t%s\t%s\t%s\n", file, line, piece[i]
  }' >"${work}/pieces"

stale=$(cat "${parts}" "${work}/block_quotes" "${work}/pieces" 2>/dev/null |
  awk -v written="${written}" -v shown="${shown}" -v causes="${causes}" -f "${here}/whole_parts.awk")
[[ -z "${stale}" ]] || fail "texts quoted that the program does not write:"$'\n'"${stale}"

# debian/control, which cannot be made from a template, describes the program as the packages'
# description does, which is.
packaged=$(sed -n '/^set(CPACK_PACKAGE_DESCRIPTION "/,/")$/p' "${build_dir}/CPackConfig.cmake" |
  sed 's/^set(CPACK_PACKAGE_DESCRIPTION "//; s/")$//')
control=$(sed -n '/^Description:/,/^[^ D]/p' "${source_dir}/debian/control" | sed -n 's/^ //p')
[[ "${control}" == "${packaged}" ]] ||
  fail "debian/control:$(grep -n -m 1 '^Description:' "${source_dir}/debian/control" | cut -d: -f1):" \
    "its description is not cmake/packaging.cmake's:"$'\n'"${control}"$'\n'"where the packages have:"$'\n'"${packaged}"

# A row of an error table: what went wrong, a command line that makes it, the line it writes.
tables=0
while IFS=: read -r file line row; do
  tables=$((tables + 1))
  row=${row//\\|/$'\x1f'}
  IFS='|' read -ra cells <<<"${row}"
  command=${cells[2]//$'\x1f'/|}
  command=${command#*\`}
  command=${command%\`*}
  want=${cells[3]#*\`}
  want=${want%\`*}
  got=$(bash -c "${command}" 2>&1 >/dev/null | tr -d '\r')
  [[ "${got}" == "${want}" ]] ||
    fail "${file}:${line}: '${command}' writes:"$'\n'"${got}"$'\n'"where the table has:"$'\n'"${want}"
done < <(cd "${source_dir}" && grep -n -H -E '^\|[^|]*\| `[^`]*distance[^`]*` \| `error: [^`]*` \|$' \
  README.md CONTRIBUTING.md)
((tables)) || fail "no page has a table of the program's errors"

finish "every page tells what the program writes: ${#runs[@]} pages' runs, their quotes and claims"
