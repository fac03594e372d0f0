#!/usr/bin/env bash
# The Quick start's two lines with a stand-in cmake that logs its calls and runs three tests in
# each workflow, failing one in the workflows it is told to and skipping two in others, and a
# stand-in dpkg that names the machine: the test line's plan, its closing
# line, which CI reads, and its status; the first line keeps the tests of a folder that has them,
# shows one line for the build, keeps its log, and hands the program its input.
# Usage: quick_start_test.sh SOURCE_DIR
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1

# A copy of the scripts, whose set-up is a stand-in: the tools are taken as there.
repo=${work}/repo
mkdir -p "${repo}/scripts" "${work}/bin"
cp "$1/scripts/run" "$1/scripts/test-all" "$1/scripts/architecture.sh" "${repo}/scripts/"
printf '#!/bin/sh\n' >"${repo}/scripts/setup"
cat >"${work}/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >>"${work}/cmake.log"
if [ "\$1" != --workflow ]; then
  echo "[1/1] what cmake \$1 says"
  [ "\$1 \${WARNING:+yes}" != "--build yes" ] || printf '%s\n' "\${WARNING}"
  [ "\$1 \${BROKEN:-}" != "--build yes" ] || exit 3
  exit 0
fi
case " \${FAILING} " in *" \$3 "*)
  printf '67%% tests passed, 1 tests failed out of 3\n\nThe following tests did not run:\n\t  3 - c_row (Not Run)\n'
  exit 1 ;;
esac
printf '100%% tests passed, 0 tests failed out of 3\n'
case " \${SKIPPING} " in *" \$3 "*) printf '\nThe following tests did not run:\n\t  2 - a_row (Skipped)\n\t  3 - b_row (Skipped)\n' ;; esac
STUB
printf '#!/bin/sh\n[ "$1" = --print-architecture ] && echo "${MACHINE}"\n' >"${work}/bin/dpkg"
chmod +x "${work}/bin/cmake" "${work}/bin/dpkg"

# name | machine | workflows that fail | workflows that skip a test | extra workflows | status | patterns over its output and
# cmake's calls, split at ;;
cases=(
  "every build passes|amd64||||0|^test-all: 8 builds, after what the set-up installs:$;;^  lint, lint-windows, .*, linux-arm64$;;^default: passed in 0 min 0[0-9] s$;;^test-all: builds 8 passed, 0 failed; tests 24 passed, 0 failed, 0 skipped$;;!^failed:;;!^skipped in"
  "two fail, the rest run|amd64|memcheck windows-x86|||1|^failed: memcheck windows-x86$;;^test-all: builds 6 passed, 2 failed; tests 22 passed, 2 failed, 0 skipped$;;^cmake --workflow --preset linux-arm64$;;!^skipped in"
  "skips told apart|amd64||fuzz linux-arm64||0|^skipped in fuzz: a_row$;;^skipped in fuzz: b_row$;;^skipped in linux-arm64: b_row$;;^test-all: builds 8 passed, 0 failed; tests 20 passed, 0 failed, 4 skipped$"
  "lint stops it|amd64|lint|||1|^not run: lint-windows default sanitize memcheck fuzz windows-x86 linux-arm64$;;^test-all: builds 0 passed, 1 failed, 7 not run; tests 2 passed, 1 failed, 0 skipped$;;!--preset default$"
  "lint-windows stops it|amd64|lint-windows|||1|^test-all: builds 1 passed, 1 failed, 6 not run; "
  "on arm64|arm64||||0|linux-amd64$;;in place of linux-arm64;;^cmake --workflow --preset linux-amd64$;;!--preset linux-arm64$;;^test-all: builds 8 passed, 0 failed; "
  "CI's extra builds|amd64|linux-s390x||linux-i386 linux-s390x a-new-one|1|^test-all: 11 builds, about 9 minutes by the last run here, 1 not yet timed, after ;;^  lint 1 min, .*, linux-i386 1 min, linux-s390x 0 min, a-new-one$;;^failed: linux-s390x$;;^test-all: builds 10 passed, 1 failed; "
)
for case in "${cases[@]}"; do
  IFS='|' read -r name machine failing skipping extra want patterns <<<"${case}"
  : >"${work}/cmake.log"
  # Each case's plan from the times of a run before it, but the first, which has none.
  rm -rf "${repo}/build"
  [[ "${name}" == "every build passes" ]] ||
    printf '%s 60\n' lint lint-windows default sanitize memcheck fuzz windows-x86 linux-arm64 \
      linux-amd64 linux-i386 >"$(mkdir -p "${repo}/build" && echo "${repo}/build/test-all.times")"
  [[ "${name}" != "CI's extra builds" ]] || echo "linux-s390x 29" >>"${repo}/build/test-all.times"
  # shellcheck disable=SC2086 # the extra workflows are words
  out=$(PATH=${work}/bin:${PATH} MACHINE=${machine} FAILING=${failing} SKIPPING=${skipping} \
    bash "${repo}/scripts/test-all" ${extra} 2>&1)
  status=$?
  if [[ "${want}" == 0 ]]; then
    ((status == 0)) || fail "${name}: status ${status}"
  else
    ((status != 0)) || fail "${name}: status 0"
  fi
  IFS=$'\x1f' read -ra list <<<"${patterns//;;/$'\x1f'}"
  expect "${name}" "${out}"$'\n'"$(cat "${work}/cmake.log")" "${list[@]}"
done

# The first line: a new folder is configured without the tests; one that has them keeps them.
# What cmake says goes to the build's log, and the program's piped input reaches it alone.
printf '#!/bin/sh\necho started\nwhile read -r line; do echo "read: $line"; done\n' >"${work}/distance"
chmod +x "${work}/distance"
dialogue="   Building build/distance (its log: build/run.log)
    Running build/distance; its dialogue follows
started
read: 0 0 3 4"
for testing in none ON OFF; do
  rm -rf "${repo}/build"
  mkdir -p "${repo}/build"
  cp "${work}/distance" "${repo}/build/distance"
  [[ "${testing}" == none ]] || echo "BUILD_TESTING:BOOL=${testing}" >"${repo}/build/CMakeCache.txt"
  : >"${work}/cmake.log"
  out=$(printf '0 0 3 4\n' | PATH=${work}/bin:${PATH} bash "${repo}/scripts/run" 2>&1) ||
    fail "run, tests ${testing}: status $?"
  [[ "${out}" == "${dialogue}" ]] || fail "run, tests ${testing}: not the two lines and the program:"$'\n'"${out}"
  want=${testing/none/OFF}
  expect "run, tests ${testing}" "$(cat "${work}/cmake.log")" "^cmake --preset default -DBUILD_TESTING=${want}$"
  expect "run, tests ${testing}: its log" "$(cat "${repo}/build/run.log")" '^\[1/1\] what cmake --preset says$' \
    '^\[1/1\] what cmake --build says$'
done

# What the build warns of, and a program linked otherwise than statically, show; the rest does not.
for warning in "src/main.cpp:1:2: warning: unused" $'CMake Warning at CMakeLists.txt:1 (message):\n  a\n' \
  "-- Linking: -static-pie fails (no rcrt1.o): the program is linked as a PIE on the shared C"; do
  out=$(printf '0 0 3 4\n' | WARNING=${warning} PATH=${work}/bin:${PATH} bash "${repo}/scripts/run" 2>&1)
  want="${dialogue/$'\n'/$'\n'${warning}$'\n'}"
  [[ "${out}" == "${want}" ]] || fail "run, warned: not the warning and the program:"$'\n'"${out}"
done

# A build that fails shows its log and its status, and starts nothing.
out=$(printf '0 0 3 4\n' | BROKEN=yes PATH=${work}/bin:${PATH} bash "${repo}/scripts/run" 2>&1)
status=$?
((status == 3)) || fail "run, a failed build: status ${status}"
expect "run, a failed build" "${out}" '^\[1/1\] what cmake --build says$' \
  '^the build failed; its log is build/run.log$' '!started|Running'

finish "the Quick start's lines plan, sum up and keep the tests as they should"
