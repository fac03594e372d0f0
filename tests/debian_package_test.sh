#!/usr/bin/env bash
# scripts/debian-package, where it fails or is stopped: a mirror that has no release; one whose
# first file never comes, stopped while mmdebstrap waits on it and a second run waits for it; and
# a run stopped in its first build, sbuild's chroot unpacked and its build running. Each must exit
# non-zero and leave no folder, no mount, no process, no subordinate id, no user, nothing in
# sbuild's folders and no foreign architecture behind. Needs root, dpkg-dev, sbuild, mmdebstrap,
# uidmap, autopkgtest, reprotest and the network. Usage: tests/debian_package_test.sh
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

folders() {
  compgen -G '/var/tmp/debian-package.*' | sort || true
}

# sbuild's own folders are those it would use without the run's settings.
state() {
  folders
  grep 'debian-package[.]' /proc/self/mountinfo
  dpkg --print-foreign-architectures
  cat /etc/subuid /etc/subgid
  getent passwd | cut -d: -f1
  compgen -G '/tmp/tmp.sbuild.*' || true
  ls -A /var/lib/sbuild/build ~/.cache/sbuild 2>/dev/null
}

check_nothing_left() {
  local name=$1 before=$2
  [[ "$(state)" == "${before}" ]] ||
    fail "${name}: what it added stays:"$'\n'"$(diff <(echo "${before}") <(state))"
  grep -l -s -a -e '[-]-inside./var/tmp/debian-package' /proc/[0-9]*/cmdline && fail "${name}: left a process"
}

# An apt configuration whose one source is the given mirror, its lists never read.
apt_config() {
  local dir=${work}/$1
  mkdir -p "${dir}/parts" "${dir}/lists" "${dir}/mirror/debian/dists"
  printf 'Dir::Etc::sourcelist "%s/list";\nDir::Etc::sourceparts "%s/parts";\nDir::State::lists "%s/lists";\n' \
    "${dir}" "${dir}" "${dir}" >"${dir}/conf"
  echo "deb file://${dir}/mirror/debian bookworm main" >"${dir}/list"
  echo "${dir}"
}

empty=$(apt_config empty)
before=$(state)
out=$(APT_CONFIG=${empty}/conf bash scripts/debian-package 2>&1)
status=$?
((status != 0)) || fail "empty mirror: status 0"
expect "empty mirror" "${out}" "from file://${empty}/mirror/debian\$" "chroot of (bookworm|trixie) failed"
check_nothing_left "empty mirror" "${before}"

# mmdebstrap waits on the first file of each release until it is stopped.
stalled=$(apt_config stalled)
for release in bookworm trixie; do
  mkdir -p "${stalled}/mirror/debian/dists/${release}"
  mkfifo "${stalled}/mirror/debian/dists/${release}/InRelease"
done
before=$(state)
APT_CONFIG=${stalled}/conf bash scripts/debian-package >"${work}/stopped" 2>&1 &
run=$!
for _ in $(seq 100); do
  pgrep -f "mmdebstrap.*${stalled}" >/dev/null && break
  sleep 0.1
done
pgrep -f "mmdebstrap.*${stalled}" >/dev/null || fail "stopped: mmdebstrap never started"
# A second run started meanwhile waits for the first, then runs alone on its own mirror.
APT_CONFIG=${empty}/conf bash scripts/debian-package >"${work}/second" 2>&1 &
second=$!
for _ in $(seq 50); do
  grep -q 'waiting' "${work}/second" && break
  sleep 0.1
done
expect "second run" "$(cat "${work}/second")" \
  '^debian-package: waiting for the run that holds .* \(process [0-9]+\)$' '!chroot of'
kill -TERM "${run}"
wait "${run}"
status=$?
((status == 143)) || fail "stopped: status ${status}, not 143"$'\n'"$(cat "${work}/stopped")"
wait "${second}"
status=$?
((status != 0)) || fail "second run: status 0"
expect "second run" "$(cat "${work}/second")" "from file://${empty}/mirror/debian\$" \
  "chroot of (bookworm|trixie) failed"
check_nothing_left "stopped, and the second run" "${before}"

# Stopped in the first build, once dpkg-buildpackage runs in sbuild's chroot.
before=$(state)
folders_before=$(folders)
bash scripts/debian-package >"${work}/interrupted" 2>&1 &
run=$!
folder=""
building() {
  grep -q -s '^dpkg-buildpackage: info: source package' "${folder}/logs/build-bookworm"
}
for _ in $(seq 600); do
  folder=$(comm -13 <(echo "${folders_before}") <(folders) | head -n 1)
  [[ -n "${folder}" ]] && building && break
  kill -0 "${run}" 2>/dev/null || break
  sleep 0.5
done
building || fail "interrupted: it never reached its first build"
kill -TERM "${run}"
wait "${run}"
status=$?
((status == 143)) || fail "interrupted: status ${status}, not 143"$'\n'"$(cat "${work}/interrupted")"
check_nothing_left "interrupted" "${before}"

finish "debian-package leaves nothing behind"
