#!/usr/bin/env bash
# scripts/fresh-machine, where it fails or is stopped: a release that no mirror has, with the
# mirror taken from apt's sources of each form (and none, where debootstrap's default serves),
# with apt's lists never read, for this machine and for arm64 under qemu-user; an arm64 run
# stopped while debootstrap waits on its mirror; and a run interrupted in its first line. Each
# must exit non-zero and leave no folder, no mount, no process and no change to the kernel's
# binfmt_misc behind, and a handler that was there before stays. Needs root, debootstrap,
# qemu-user-static and the network. Usage: tests/fresh_machine_test.sh
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

folders() {
  compgen -G '/var/tmp/fresh-machine.*' | sort || true
}

binfmt=/proc/sys/fs/binfmt_misc
# How a run's inner half starts: --inside, its folder, then its release.
inside='[-]-inside./var/tmp/fresh-machine[.][^/]*.'

# The mounts and the kernel's handlers of other architectures' programs, which no namespace holds.
kernel_state() {
  cat /proc/self/mountinfo
  local entry
  for entry in "${binfmt}"/*; do
    [[ -e "${entry}" && "${entry}" != */register ]] && printf '%s:\n%s\n' "${entry}" "$(cat "${entry}")"
  done
}

# What a run must not leave: a new folder, a mount in one, a process whose command line matches
# PATTERN (a bracket keeps grep's own from matching), or a change to the kernel's state.
check_nothing_left() {
  local before=$1 name=$2 pattern=$3 kernel_before=$4 left
  left=$(comm -13 <(echo "${before}") <(folders))
  [[ -z "${left}" ]] || fail "${name}: left ${left}"
  [[ "$(kernel_state)" == "${kernel_before}" ]] ||
    fail "${name}: the kernel's mounts or handlers changed:"$'\n'"$(diff <(echo "${kernel_before}") <(kernel_state))"
  grep -q 'fresh-machine[.]' /proc/self/mountinfo && fail "${name}: left a mount"
  grep -l -s -a -e "${pattern}" /proc/[0-9]*/cmdline && fail "${name}: left a process"
}

# An apt configuration of its own: its sources, and lists that were never read.
apt_config() {
  local dir=${work}/$1
  mkdir -p "${dir}/parts" "${dir}/lists"
  printf 'Dir::Etc::sourcelist "%s/list";\nDir::Etc::sourceparts "%s/parts";\nDir::State::lists "%s/lists";\n' \
    "${dir}" "${dir}" "${dir}" >"${dir}/conf"
  echo "${dir}"
}

one_line=$(apt_config one-line)
cat >"${one_line}/list" <<'EOF'
# the security archive comes first, as it may
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.invalid/debian-security trixie-security main
deb-src http://mirror.invalid/source/debian trixie main
deb [ arch=amd64 ] http://mirror.invalid/debian/ trixie main
EOF
deb822=$(apt_config deb822)
cat >"${deb822}/parts/debian.sources" <<'EOF'
Types: deb
URIs: http://disabled.invalid/debian
Suites: trixie
Enabled: no

Types: deb-src deb
URIs: http://mirror.invalid/debian-security http://mirror.invalid/debian
Suites: trixie-security trixie
Components: main
EOF
none=$(apt_config none)

# name | apt configuration ("" for this machine's) | architecture | what the first line must name
cases=(
  "this machine's sources|||from "
  "one-line sources|${one_line}/conf||from http://mirror.invalid/debian\$"
  "deb822 sources|${deb822}/conf||from http://mirror.invalid/debian\$"
  "no sources|${none}/conf||debootstrap's default: "
  "arm64|${one_line}/conf|arm64|for arm64 from http://mirror.invalid/debian\$"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name config arch want <<<"${case}"
  before=$(folders)
  kernel_before=$(kernel_state)
  out=$(APT_CONFIG=${config:-${APT_CONFIG:-}} bash scripts/fresh-machine no-such-release ${arch} 2>&1)
  status=$?
  ((status != 0)) || fail "${name}: status 0 for a release that does not exist"
  grep -E -q "${want}" <<<"${out}" || fail "${name}: no line matches '${want}':"$'\n'"${out}"
  grep -q "debootstrap failed" <<<"${out}" || fail "${name}: it did not say that debootstrap failed"
  check_nothing_left "${before}" "${name}" "${inside}no-such-release" "${kernel_before}"
done

# A mirror whose first file never comes: debootstrap waits on it until it is stopped.
stalled=$(apt_config stalled)
mkdir -p "${stalled}/mirror/debian/dists/trixie"
mkfifo "${stalled}/mirror/debian/dists/trixie/InRelease"
echo "deb file://${stalled}/mirror/debian trixie main" >"${stalled}/list"

# Stopped once qemu's handler is there, as it is while the arm64 machine is made: the status of
# a terminated run, and the kernel as it was.
stop_arm64_run() {
  local name=$1 before kernel_before run
  before=$(folders)
  kernel_before=$(kernel_state)
  APT_CONFIG=${stalled}/conf bash scripts/fresh-machine trixie arm64 >"${work}/stopped" 2>&1 &
  run=$!
  for _ in $(seq 100); do
    [[ -e "${binfmt}/qemu-aarch64" ]] && pgrep -f 'debootstrap.*--arch=arm64' >/dev/null && break
    kill -0 "${run}" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "${run}"
  wait "${run}"
  status=$?
  ((status == 143)) || fail "${name}: status ${status}, not 143"$'\n'"$(cat "${work}/stopped")"
  check_nothing_left "${before}" "${name}" "${inside}trixie.arm64" "${kernel_before}"
}
stop_arm64_run "arm64 stopped"

# With binfmt_misc mounted and qemu's handler there, as binfmt-support leaves them: both stay.
mounted_here=false
registered_here=false
restore_kernel() {
  ${registered_here} && echo -1 >"${binfmt}/qemu-aarch64"
  ${mounted_here} && umount "${binfmt}"
}
trap 'restore_kernel; rm -rf "${work}"' EXIT
if [[ ! -e "${binfmt}/status" ]]; then
  mounted_here=true
  mount -t binfmt_misc binfmt_misc "${binfmt}" || mounted_here=false
fi
if [[ ! -e "${binfmt}/qemu-aarch64" ]]; then
  registered_here=true
  cat /usr/lib/binfmt.d/qemu-aarch64.conf >"${binfmt}/register" || registered_here=false
fi
stop_arm64_run "arm64 stopped, its handler there before"

restore_kernel
trap 'rm -rf "${work}"' EXIT

# Interrupted once the machine is made and mounted, in its first line: the status of a
# terminated run, and nothing left.
before=$(folders)
kernel_before=$(kernel_state)
bash scripts/fresh-machine trixie >"${work}/interrupted" 2>&1 &
run=$!
folder=""
for _ in $(seq 1200); do
  folder=$(comm -13 <(echo "${before}") <(folders) | head -n 1)
  [[ -n "${folder}" && -e "${folder}/logs/guest" ]] && break
  kill -0 "${run}" 2>/dev/null || break
  sleep 0.5
done
[[ -e "${folder}/logs/guest" ]] || fail "interrupted: it never reached its first line"
kill -TERM "${run}"
wait "${run}"
status=$?
((status == 143)) || fail "interrupted: status ${status}, not 143"$'\n'"$(cat "${work}/interrupted")"
check_nothing_left "${before}" "interrupted" "${folder:-no folder}[/]" "${kernel_before}"

finish "fresh-machine leaves nothing behind"
