#!/usr/bin/env bash
# scripts/setup as users of other systems meet it, each on a PATH of this machine's commands with
# some hidden: a Linux without apt that has the tools, or lacks them, or has too old a CMake; and
# with apt, whose commands and sudo are stubs that only log their calls, a person on a terminal
# who answers no or yes, CI, which has none, an apt whose lock another program holds, an apt that
# cannot reach its mirror, and machines that are not x86-64, whose dpkg or uname says so.
# Usage: setup_test.sh SOURCE_DIR
set -uo pipefail

setup=$1/scripts/setup
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1

# apt's locks in a folder of the test's, so that this machine's own apt, busy or not, is not
# waited for.
state=${work}/apt-state
mkdir -p "${state}/dpkg" "${state}/lists" "${state}/archives"
printf 'Dir::State::status "%s/dpkg/status";\nDir::State::lists "%s/lists/";\nDir::Cache::archives "%s/archives/";\n' \
  "${state}" "${state}" "${state}" >"${work}/apt.conf"
export APT_CONFIG=${work}/apt.conf

# make_path NAME apt|offline-apt|no-apt HIDDEN...: a folder for PATH with every command here but
# the hidden ones; with apt, apt-get, dpkg and sudo are stubs that log to NAME.log and change
# nothing, and an offline apt-get fails to update. dpkg prints the architecture in NAME.arch and
# the foreign ones in NAME.foreign.
make_path() {
  local dir=${work}/$1 apt=$2 log=${work}/$1.log entry name
  shift 2
  mkdir -p "${dir}"
  local hidden=" $* "
  [[ "${apt}" == no-apt ]] && hidden+=" apt-get apt-cache dpkg dpkg-query sudo "
  if [[ "${apt}" == apt || "${apt}" == offline-apt ]]; then
    hidden+=" apt-get dpkg sudo "
    printf '#!/bin/sh\necho "apt-get $*" >>%s\n' "${log}" >"${dir}/apt-get"
    [[ "${apt}" == offline-apt ]] && echo '[ "$1" = update ] && exit 100' >>"${dir}/apt-get"
    printf '#!/bin/sh\necho "dpkg $*" >>%s\ncase "$1" in\n' "${log}" >"${dir}/dpkg"
    printf '  --print-architecture) cat %s.arch ;;\n  --print-foreign-architectures) cat %s.foreign ;;\nesac\n' \
      "${dir}" "${dir}" >>"${dir}/dpkg"
    echo amd64 >"${dir}.arch"
    : >"${dir}.foreign"
    printf '#!/bin/sh\n[ "$1" = -n ] && shift\n[ "$1" = -v ] && exit 0\nexec "$@"\n' >"${dir}/sudo"
    chmod +x "${dir}/apt-get" "${dir}/dpkg" "${dir}/sudo"
    : >"${log}"
  fi
  IFS=: read -ra entries <<<"${PATH}"
  for entry in "${entries[@]}"; do
    # One ln for each folder: a process for each of its thousands of commands is slow.
    local commands=()
    for name in "${entry}"/*; do
      [[ "${hidden}" == *" ${name##*/} "* || -e "${dir}/${name##*/}" || ! -x "${name}" ]] ||
        commands+=("${name}")
    done
    ((${#commands[@]} == 0)) || ln -s "${commands[@]}" "${dir}/"
  done
  echo "${dir}"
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
run_setup='echo kept-for-the-program | { "$0" "$1" wine; echo "status $?"; cat; }'
on_terminal() { # ANSWER: types it on the terminal
  printf '%s\n' "$1" | env -u CI PATH="${no_wine}" script -qec "${BASH} -c '${run_setup}' ${BASH} ${setup}" /dev/null 2>&1 |
    tr -d '\r'
}

out=$(on_terminal n)
expect "a no" "${out}" '^missing: Wine; Wine.s 32-bit half$' 'dpkg --add-architecture i386 && apt-get update && apt-get install wine wine32:i386' \
  'i386 architecture for Wine.s 32-bit half, about 1 GB' 'Install now\? \[y/N\]' 'nothing was installed' '^status [1-9]' '^kept-for-the-program'
calls=$(grep -v '^apt-get -s install wine$\|^dpkg --print-\(foreign-\)\?architectures\?$' "${work}/no-wine.log")
[[ -z "${calls}" ]] || fail "a no: it ran more than a question:"$'\n'"${calls}"

: >"${work}/no-wine.log"
out=$(on_terminal y)
expect "a yes" "${out}" 'installing: wine wine32:i386' '^status [1-9]' '^still missing after apt' '^kept-for-the-program'
expect "a yes" "$(cat "${work}/no-wine.log")" '^dpkg --add-architecture i386$' '^apt-get update' \
  '^apt-get install -y -q -o DPkg::Lock::Timeout=600 wine wine32:i386$'

# CI: no terminal, or one that CI says nobody types on; it installs without asking.
for how in "no terminal" "CI with a terminal"; do
  : >"${work}/no-wine.log"
  if [[ "${how}" == "no terminal" ]]; then
    out=$(env -u CI PATH="${no_wine}" setsid -w "${BASH}" -c "${run_setup}" "${BASH}" "${setup}" </dev/null 2>&1)
  else
    out=$(printf 'n\n' | CI=true PATH="${no_wine}" script -qec "${BASH} -c '${run_setup}' ${BASH} ${setup}" /dev/null 2>&1 | tr -d '\r')
  fi
  expect "${how}" "${out}" '!\[y/N\]' '^installing: wine wine32:i386'
  expect "${how}" "$(cat "${work}/no-wine.log")" '^apt-get install -y -q -o DPkg::Lock::Timeout=600 wine wine32:i386$'
done

# Another program holds apt's lock: the set-up says once who, and waits for it, or fails in one
# line once it has waited as long as it may, before apt or dpkg is called.
lock=${state}/dpkg/lock-frontend
# name | seconds that the lock is held | seconds that the set-up may wait
for held in "let go|2|600" "held throughout|60|3"; do
  IFS='|' read -r name seconds bound <<<"${held}"
  : >"${work}/no-wine.log"
  # flock holds the lock, as apt does, in its own process; its sleep holds nothing.
  flock -o "${lock}" sleep "${seconds}" &
  holder=$!
  until awk -v pid="${holder}" '$5 == pid { found = 1 } END { exit !found }' /proc/locks; do sleep 0.1; done
  out=$(DISTANCE_SETUP_LOCK_WAIT=${bound} CI=true PATH="${no_wine}" "${BASH}" "${setup}" wine </dev/null 2>&1)
  status=$?
  sleeper=$(cat "/proc/${holder}/task/${holder}/children" 2>/dev/null)
  kill "${holder}" ${sleeper} 2>/dev/null
  wait "${holder}"
  log=$(cat "${work}/no-wine.log")
  waiting=$(grep -c '^waiting for apt' <<<"${out}")
  ((waiting == 1)) || fail "${name}: ${waiting} lines say that it waits:"$'\n'"${out}"
  expect "${name}" "${out}" "^waiting for apt, up to (10 minutes|3 seconds): process ${holder} \\(flock\\) holds ${lock}$"
  if [[ "${name}" == "let go" ]]; then
    expect "${name}" "${log}" '^apt-get update -q -o DPkg::Lock::Timeout=600$' \
      '^apt-get install -y -q -o DPkg::Lock::Timeout=600 wine wine32:i386$'
  else
    expect_status "${name}" 1 "${status}"
    [[ "$(tail -n 1 <<<"${out}")" == "apt is still busy after 3 seconds (process ${holder} (flock) holds ${lock}); run this again once it is done" ]] ||
      fail "${name}: not its last line:"$'\n'"${out}"
    expect "${name}" "${log}" '!^(apt-get (update|install)|dpkg --add)'
  fi
done

# An apt that cannot reach its mirror: an i386 architecture that the set-up added goes again,
# and one that was there before stays.
offline=$(make_path offline offline-apt wine)
for foreign in "" i386; do
  echo "${foreign}" >"${offline}.foreign"
  : >"${work}/offline.log"
  out=$(CI=true PATH=${offline} "${BASH}" "${setup}" wine </dev/null 2>&1)
  expect_status "offline, i386 ${foreign:-not} there" 1 $?
  log=$(cat "${work}/offline.log")
  expect "offline" "${log}" '!^apt-get install'
  if [[ -z "${foreign}" ]]; then
    expect "offline, i386 added" "${out}" '^the install failed, so the i386 architecture that it added is removed again$'
    expect "offline, i386 added" "${log}" '^dpkg --add-architecture i386$' '^dpkg --remove-architecture i386$'
  else
    expect "offline, i386 there before" "${out}${log}" '!-architecture i386'
  fi
done

# Other machines, told by dpkg or, where there is none, by uname: where Wine cannot run a
# 32-bit x86 program, neither Wine nor i386; and the Linux build under emulation is for another
# machine than this one. Each would be missing if it were asked for.
emulated_builds="aarch64-linux-gnu-g++ qemu-aarch64-static x86_64-linux-gnu-g++ qemu-x86_64-static"
with_dpkg=$(make_path machines apt wine tmux ${emulated_builds})
without_dpkg=$(make_path machines-without-dpkg no-apt wine tmux uname ${emulated_builds})
# name | dpkg's architecture, or uname: and the machine it says | patterns, split at ;;
machines=(
  "x86-64|amd64|^installing: wine wine32:i386 tmux g\+\+-aarch64-linux-gnu qemu-user-static$;;^dpkg --add-architecture i386$"
  "arm64|arm64|^installing: g\+\+-x86-64-linux-gnu qemu-user-static$;;!-architecture i386"
  "ppc64el|ppc64el|^installing: g\+\+-aarch64-linux-gnu qemu-user-static$;;!-architecture i386"
  "arm64 without dpkg|uname:aarch64|^missing: a C\+\+ compiler for x86-64 Linux; qemu-user for x86-64 \(static\)$"
)
for machine in "${machines[@]}"; do
  IFS='|' read -r name arch patterns <<<"${machine}"
  if [[ "${arch}" == uname:* ]]; then
    path=${without_dpkg}
    printf '#!/bin/sh\n[ "$1" = -m ] && echo %s\n' "${arch#uname:}" >"${path}/uname"
    chmod +x "${path}/uname"
  else
    path=${with_dpkg}
    echo "${arch}" >"${path}.arch"
  fi
  : >"${work}/machines.log"
  out=$(CI=true PATH=${path} "${BASH}" "${setup}" </dev/null 2>&1)
  expect_status "${name}" 1 $?
  IFS=$'\x1f' read -ra list <<<"${patterns//;;/$'\x1f'}"
  expect "${name}" "${out}"$'\n'"$(cat "${work}/machines.log")" "${list[@]}"
done

finish "setup asks, installs and explains as it should"
