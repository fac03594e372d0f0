#!/usr/bin/env bash
# Every shell test that loads checks.sh, copied alone into a folder without it and started from
# another folder: it must stop at once, with bash's one line on the helper that it could not
# load, having made nothing and run nothing further. Usage: test_scripts_test.sh SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1

found=0
for script in "$1"/tests/*.sh; do
  grep -q '^source .*/checks\.sh"' "${script}" || continue
  found=$((found + 1))
  name=${script##*/}
  alone=${work}/${name%.sh}/alone
  elsewhere=${work}/${name%.sh}/elsewhere
  mkdir -p "${alone}" "${elsewhere}"
  cp "${script}" "${alone}/"
  # Arguments that each script takes without running anything before it loads its helper.
  out=$(cd "${elsewhere}" && bash "../alone/${name}" true true true true true true 2>&1)
  status=$?
  ((status != 0)) || fail "${name}: status 0 without its helper"
  [[ "$(wc -l <<<"${out}")" == 1 && "${out}" == *"checks.sh: No such file or directory" ]] ||
    fail "${name} went on without its helper:"$'\n'"${out}"
  [[ -z "$(ls -A "${elsewhere}")" && "$(ls -A "${alone}")" == "${name}" ]] ||
    fail "${name} made files without its helper: $(ls -A "${elsewhere}" "${alone}")"
done
((found)) || fail "no test script loads checks.sh"

finish "${found} test scripts stop at once without their helper"
