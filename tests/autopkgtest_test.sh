#!/usr/bin/env bash
# Debian's test of the installed program, debian/tests/dialogue, run on the built one, with each
# row that fails named by its line.
# Usage: autopkgtest_test.sh SOURCE_DIR PROGRAM [EMULATOR...] (the program's command)
set -uo pipefail
test=$1/debian/tests/dialogue
shift
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1
program_on_path "$@"

out=$(bash "${test}" 2>&1)
status=$?
echo "${out}"
while IFS= read -r name; do
  fail "debian/tests/dialogue:$(grep -n -m 1 -F "\"${name}|" "${test}" | cut -d: -f1): ${name}"
done < <(sed -n 's/^failed: //p' <<<"${out}")
((status == 0)) || fail "debian/tests/dialogue: status ${status}"
finish "Debian's test passes on the built program"
