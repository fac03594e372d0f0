#!/usr/bin/env bash
# scripts/setup as users of other systems meet it, each on a PATH of this machine's commands with
# some hidden: a Linux without apt that has the tools, or lacks them, or has too old a CMake; and
# with apt, whose commands and sudo are stubs that only log their calls, a person on a terminal
# who answers no or yes, and CI, which has none. Usage: setup_test.sh SOURCE_DIR
set -uo pipefail

setup=$1/scripts/setup
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# make_path NAME apt|no-apt HIDDEN...: a folder for PATH with every command here but the hidden
# ones; with apt, apt-get, dpkg and sudo are stubs that log to NAME.log and change nothing.
make_path() {
  local dir=${work}/$1 apt=$2 log=${work}/$1.log entry name
  shift 2
  mkdir -p "${dir}"
  local hidden=" $* "
  [[ "${apt}" == no-apt ]] && hidden+=" apt-get apt-cache dpkg dpkg-query sudo "
  if [[ "${apt}" == apt ]]; then
    hidden+=" apt-get dpkg sudo "
    printf '#!/bin/sh\necho "apt-get $*" >>%s\n' "${log}" >"${dir}/apt-get"
    printf '#!/bin/sh\necho "dpkg $*" >>%s\n' "${log}" >"${dir}/dpkg"
    printf '#!/bin/sh\n[ "$1" = -n ] && shift\n[ "$1" = -v ] && exit 0\nexec "$@"\n' >"${dir}/sudo"
    chmod +x "${dir}/apt-get" "${dir}/dpkg" "${dir}/sudo"
    : >"${log}"
  fi
  IFS=: read -ra entries <<<"${PATH}"
  for entry in "${entries[@]}"; do
    for name in "${entry}"/*; do
      name=${name##*/}
      [[ "${hidden}" == *" ${name} "* || -e "${dir}/${name}" ]] && continue
      [[ -x "${entry}/${name}" ]] && ln -s "${entry}/${name}" "${dir}/${name}"
    done
  done
  echo "${dir}"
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

expect_status() {
  local name=$1 want=$2 status=$3
  if [[ "${want}" == 0 ]]; then
    ((status == 0)) || fail "${name}: status ${status}"
  else
    ((status != 0)) || fail "${name}: status 0"
  fi
}

# Without apt: the tools decide, not the packages; what lacks is named in plain words, with what
# to run by hand.
old_cmake=$(make_path old-cmake no-apt cmake)
printf '#!/bin/sh\necho "cmake version 3.22.1"\n' >"${old_cmake}/cmake"
chmod +x "${old_cmake}/cmake"
by_hand='^  cmake --preset default -DBUILD_TESTING=OFF && cmake --build --preset default$'
# name | PATH | status | patterns, split at ;;
cases=(
  "the tools there|$(make_path tools no-apt)|0|!."
  "no CMake, Ninja or compiler|$(make_path bare no-apt cmake ninja ninja-build samu c++ g++ clang++)|1|^missing: CMake 3.25 or newer; Ninja; a C\+\+20 compiler \(g\+\+ 10 or newer, or clang\)$;;no apt-get;;${by_hand};;!ninja-build"
  "CMake 3.22|${old_cmake}|1|^missing: CMake 3.25 or newer$;;${by_hand}"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name path want patterns <<<"${case}"
  out=$(PATH=${path} "${BASH}" "${setup}" program </dev/null 2>&1)
  expect_status "${name}" "${want}" $?
  IFS=$'\x1f' read -ra list <<<"${patterns//;;/$'\x1f'}"
  expect "${name}" "${out}" "${list[@]}"
done

# With apt, Wine missing: what would be installed needs the i386 architecture. Standard input is
# a pipe that must stay unread for the program.
no_wine=$(make_path no-wine apt wine)
run_setup='echo kept-for-the-program | { "$0" "$1" windows; echo "status $?"; cat; }'
on_terminal() { # ANSWER: types it on the terminal
  printf '%s\n' "$1" | env -u CI PATH="${no_wine}" script -qec "${BASH} -c '${run_setup}' ${BASH} ${setup}" /dev/null 2>&1 |
    tr -d '\r'
}

out=$(on_terminal n)
expect "a no" "${out}" '^missing: Wine; Wine.s 32-bit half$' 'dpkg --add-architecture i386 && apt-get update && apt-get install wine wine32:i386' \
  'i386 architecture for Wine.s 32-bit half, about 1 GB' 'Install now\? \[y/N\]' 'nothing was installed' '^status [1-9]' '^kept-for-the-program'
calls=$(grep -v '^apt-get -s install wine$\|^dpkg --print-foreign-architectures$' "${work}/no-wine.log")
[[ -z "${calls}" ]] || fail "a no: it ran more than a question:"$'\n'"${calls}"

: >"${work}/no-wine.log"
out=$(on_terminal y)
expect "a yes" "${out}" 'installing: wine wine32:i386' '^status [1-9]' '^still missing after apt' '^kept-for-the-program'
expect "a yes" "$(cat "${work}/no-wine.log")" '^dpkg --add-architecture i386$' '^apt-get update' \
  '^apt-get install -y -q wine wine32:i386$'

# CI: no terminal, or one that CI says nobody types on; it installs without asking.
for how in "no terminal" "CI with a terminal"; do
  : >"${work}/no-wine.log"
  if [[ "${how}" == "no terminal" ]]; then
    out=$(env -u CI PATH="${no_wine}" setsid -w "${BASH}" -c "${run_setup}" "${BASH}" "${setup}" </dev/null 2>&1)
  else
    out=$(printf 'n\n' | CI=true PATH="${no_wine}" script -qec "${BASH} -c '${run_setup}' ${BASH} ${setup}" /dev/null 2>&1 | tr -d '\r')
  fi
  expect "${how}" "${out}" '!\[y/N\]' '^installing: wine wine32:i386'
  expect "${how}" "$(cat "${work}/no-wine.log")" '^apt-get install -y -q wine wine32:i386$'
done

finish "setup asks, installs and explains as it should"
