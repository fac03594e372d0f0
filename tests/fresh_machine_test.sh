#!/usr/bin/env bash
# scripts/fresh-machine, where it fails or is stopped: a release that no mirror has, with the
# mirror taken from apt's sources of each form (and none, where debootstrap's default serves),
# with apt's lists never read; and a run interrupted in the middle of debootstrap. Each must
# exit non-zero and leave no folder, no mount and no process behind. Needs root, debootstrap and
# the network. Usage: tests/fresh_machine_test.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

folders() {
  compgen -G '/var/tmp/fresh-machine.*' | sort || true
}

# What a run must not leave: a new folder, a mount in one, or a process whose command line
# matches PATTERN (a bracket keeps grep's own from matching).
check_nothing_left() {
  local before=$1 name=$2 pattern=$3 left
  left=$(comm -13 <(echo "${before}") <(folders))
  [[ -z "${left}" ]] || fail "${name}: left ${left}"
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

# name | apt configuration ("" for this machine's) | what the first line must name
cases=(
  "this machine's sources||from "
  "one-line sources|${one_line}/conf|from http://mirror.invalid/debian\$"
  "deb822 sources|${deb822}/conf|from http://mirror.invalid/debian\$"
  "no sources|${none}/conf|debootstrap's default: "
)
for case in "${cases[@]}"; do
  IFS='|' read -r name config want <<<"${case}"
  before=$(folders)
  out=$(APT_CONFIG=${config:-${APT_CONFIG:-}} bash scripts/fresh-machine no-such-release 2>&1)
  status=$?
  ((status != 0)) || fail "${name}: status 0 for a release that does not exist"
  grep -E -q "${want}" <<<"${out}" || fail "${name}: no line matches '${want}':"$'\n'"${out}"
  grep -q "debootstrap failed" <<<"${out}" || fail "${name}: it did not say that debootstrap failed"
  check_nothing_left "${before}" "${name}" '[-]-inside.no-such-release'
done

# Interrupted once the machine is made and mounted, in its first line: the status of a
# terminated run, and nothing left.
before=$(folders)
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
check_nothing_left "${before}" "interrupted" "${folder:-no folder}[/]"

finish "fresh-machine leaves nothing behind"
