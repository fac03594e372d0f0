#!/usr/bin/env bash
# Every copy of the program's texts outside its sources holds what the built program writes. The
# pages' examples and the README's error table are run. Every other copy, found by the landmarks
# below, must be a piece of what the program writes, what varies in it aside. A stale copy is
# named by file and line.
# Usage: texts_test.sh SOURCE_DIR PROGRAM [EMULATOR...] (the program's command)
set -uo pipefail
source_dir=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1
program_on_path "$@"

# Words that each text of the program holds, by which a copy is found: where a text changes, its
# landmark changes with it, and the copies that hold the old words are named before that.
landmarks=("Enter a coordinate set" "distance between the two points" "Press any key"
  "not a whole number" "is out of range" "input ended before" "coordinate set could not be read"
  "output could not be written")

# What the program writes, each line alone and with the prompts before it, for one case of each
# text; a value's name and set and what follows a line's last ": " vary.
written=${work}/written
for input in 'abc' '99999999999' ' \n' '0 0 3 4'; do
  # shellcheck disable=SC2059 # the input is printf's format, as the pages write it
  printf "${input}" | distance 2>&1
  echo
  # shellcheck disable=SC2059,SC2069 # standard error alone, which the pipe takes
  printf "${input}" | distance 2>&1 >/dev/null
done >"${written}"
distance </ >>"${written}" 2>&1
printf '0 0 3 4' | distance >/dev/full 2>>"${written}"
for landmark in "${landmarks[@]}"; do
  grep -q -F -- "${landmark}" "${written}" ||
    fail "tests/texts_test.sh:$(grep -n -m 1 -F "\"${landmark}\"" "${BASH_SOURCE[0]}" | cut -d: -f1):" \
      "the program writes no '${landmark}'"
done

# The files that may hold a copy: all but the sources that write the texts, this test and what
# builds leave in the tree.
mapfile -t files < <(cd "${source_dir}" && grep -r -I -l -F \
  --exclude-dir=.git --exclude-dir=build --exclude-dir='obj-*' --exclude-dir=src \
  --exclude-dir=corpus --exclude-dir=key_corpus --exclude-dir=.debhelper \
  --exclude-dir=distance --exclude-dir=tmp --exclude=texts_test.sh \
  "${landmarks[@]/#/-e}" . | sed 's|^\./||' | sort)
((${#files[@]})) || fail "no file holds a copy of the program's texts"

# Each copy in a page, in a code span, a fenced block or a line indented as code; in the manual
# page, in an example or the bold words of a template, whose italic words vary; elsewhere, any
# line of the file. It is split where quotes, variables or patterns begin, and each piece that
# holds a landmark must be in what the program writes.
stale=$(cd "${source_dir}" && LANDMARKS=$(printf '%s\n' "${landmarks[@]}") awk '
  function normal(text) {
    gsub(/\r/, "", text)
    gsub(/[xy] of the (first|second)/, "V of the S", text)
    return text
  }
  function check(copy,   pieces, n, i, piece, j, found, k, cut) {
    gsub(/\\\|/, "|", copy)
    n = split(copy, pieces, /["'\''`|*%${}\[\]()]|\\[nrt]?|\.\.\.|  +/)
    for (i = 1; i <= n; i++) {
      piece = pieces[i]
      gsub(/^[ \t]+|[ \t]+$/, "", piece)
      found = ""
      for (j in landmark) if (index(piece, landmark[j])) found = landmark[j]
      if (found == "") continue
      piece = normal(piece)
      # A number or a cause may follow the last ": ", where the landmark stands before it.
      cut = piece
      if (match(cut, /.*: /) && index(substr(cut, 1, RLENGTH), found)) cut = substr(cut, 1, RLENGTH)
      found = 0
      for (k = 1; k <= lines; k++) if (index(text[k], piece) || index(text[k], cut)) found = 1
      if (!found) print FILENAME ":" FNR ": \"" pieces[i] "\" is not what the program writes"
    }
  }
  function unescape(line) {
    gsub(/\\\(aq/, "'\''", line)
    gsub(/\\-/, "-", line)
    gsub(/\\e/, "\\", line)
    return line
  }
  # The arguments of a manual page macro that sets them in bold and another face by turns.
  function template(line,   face, n, argument, i, copy) {
    face = substr(line, 2, 2)
    line = unescape(substr(line, 4))
    n = 0
    while (match(line, /^[ ]*("[^"]*"|[^ ]+)/)) {
      argument = substr(line, RSTART, RLENGTH)
      line = substr(line, RSTART + RLENGTH)
      gsub(/^[ ]*"?|"$/, "", argument)
      copy = copy (substr(face, n % 2 + 1, 1) == "B" ? argument : "*")
      n++
    }
    check(copy)
  }
  BEGIN {
    split(ENVIRON["LANDMARKS"], landmark, "\n")
    while ((getline line < "'"${written}"'") > 0) text[++lines] = normal(line)
  }
  FNR == 1 { fence = 0; example = 0 }
  FILENAME ~ /^man\// {
    if (/^\.nf/) example = 1
    else if (/^\.fi/) example = 0
    else if (example) check(unescape($0))
    else if (/^\.B /) check(unescape(substr($0, 4)))
    else if (/^\.(BI|IB|BR|RB) /) template($0)
    next
  }
  FILENAME ~ /\.(md|md\.in|txt\.in)$/ {
    if (/^ *```/) { fence = !fence; next }
    if (fence || (FILENAME ~ /\.txt\.in$/ && /^    /)) { check($0); next }
    n = split($0, spans, "`")
    for (i = 2; i <= n; i += 2) check(spans[i])
    next
  }
  { check($0) }
' "${files[@]}")
[[ -z "${stale}" ]] || fail "copies of the program's texts that it no longer writes:"$'\n'"${stale}"

# The examples of each page that shows one, run.
for file in "${files[@]}"; do
  grep -q -E "^ *[$] printf '[^']*' [|] distance$" "${source_dir}/${file}" || continue
  [[ "${file}" == man/* ]] && continue # read as man shows it, by tests/manual_page_test.sh
  check_examples "${file}" "$(cat "${source_dir}/${file}")" distance
done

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
  "${files[@]}")
((tables)) || fail "no page has a table of the program's errors"

finish "every copy of the program's texts in ${#files[@]} files is what it writes"
