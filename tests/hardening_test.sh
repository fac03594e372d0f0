#!/usr/bin/env bash
# Reads a shipped program and fails if one of the exploit mitigations of a hardened build is
# missing from it. Stripped, it no longer names its functions, so the stack protector is looked
# for in the libraries of our own code that it was linked from; and since our code calls no
# function that FORTIFY checks, its definition is looked for in the compile commands.
# Usage: hardening_test.sh PROGRAM OBJDUMP SOURCE_DIR COMPILE_COMMANDS LIBRARY...
set -uo pipefail

program=$1
objdump=$2
source_dir=$3
compile_commands=$4
shift 4
libraries=("$@")
failures=0

fail() {
  echo "  FAILED: $*"
  failures=$((failures + 1))
}

has() {
  grep -E -q "$2" <<<"$1" || fail "$3"
}

if grep -q 'file format pei-' <<<"$("${objdump}" -f "${program}")"; then
  headers=$("${objdump}" -p "${program}")
  has "${headers}" '^[[:space:]]+DYNAMIC_BASE$' "no address randomisation (DYNAMIC_BASE)"
  has "${headers}" '^[[:space:]]+NX_COMPAT$' "the stack and data can run code (no NX_COMPAT)"
  has "${headers}" '^[[:space:]]+TERMINAL_SERVICE_AWARE$' "not terminal-server aware"
  has "$("${objdump}" -h "${program}")" ' \.reloc ' "no relocations to randomise its address with"
else
  has "$(readelf -h "${program}")" 'Type:[[:space:]]+DYN ' "not position-independent (ELF type)"
  dynamic=$(readelf -d "${program}")
  has "${dynamic}" 'FLAGS_1.*Flags:.* PIE' "no PIE flag"
  has "${dynamic}" 'BIND_NOW|FLAGS_1.*Flags:.* NOW' "relocations not bound at start (BIND_NOW)"
  segments=$(readelf -lW "${program}")
  has "${segments}" '^[[:space:]]+GNU_RELRO ' "no read-only relocations (GNU_RELRO)"
  has "${segments}" '^[[:space:]]+GNU_STACK .* RW  ' "the stack can run code (GNU_STACK)"
  # Each entry names its command, then its file.
  unfortified=$(awk -v ours="\"${source_dir}/src/" '
    /"command":/ { command = $0 }
    /"file":/ && index($0, ours) { seen++; if (command !~ /-D_FORTIFY_SOURCE=3 /) print $0 }
    END { if (!seen) print "no source of ours" }' "${compile_commands}")
  [[ -z "${unfortified}" ]] || fail "compiled without -D_FORTIFY_SOURCE=3: ${unfortified}"
fi

# A function of ours that checks its stack canary before it returns.
has "$("${objdump}" -dr "${libraries[@]}")" '__stack_chk_fail' \
  "no function of ours has the stack protector"

if ((failures)); then
  echo "${failures} mitigation(s) missing from ${program}"
  exit 1
fi
echo "hardened: ${program}"
