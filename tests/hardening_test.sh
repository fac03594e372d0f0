#!/usr/bin/env bash
# Reads a shipped program and fails if one of the exploit mitigations of a hardened build is
# missing from it. Stripped, it no longer names its functions, so the stack protector and the
# control-flow protection are looked for in the libraries of our own code that it was linked
# from; and since our code calls no function that FORTIFY or the C++ library's assertions check,
# and no frame of ours is large enough to probe, those flags are looked for in the compile
# commands.
# Usage: hardening_test.sh [--fortify LEVEL] PROGRAM OBJDUMP SOURCE_DIR COMPILE_COMMANDS LIBRARY...
# (LEVEL of _FORTIFY_SOURCE, 3 unless given: a distribution's build takes its own.)
set -uo pipefail

fortify=3
if [[ "${1:-}" == --fortify ]]; then
  fortify=$2
  shift 2
fi
program=$1
objdump=$2
source_dir=$3
compile_commands=$4
shift 4
libraries=("$@")
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1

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
  # What each architecture's code shows of its control-flow protection: x86's IBT and shadow
  # stack, Arm's pointer authentication and branch targets, each object marked for it.
  machine=$(readelf -h "${program}" | sed -n 's/^ *Machine: *//p')
  case "${machine}" in
    *X86-64 | *80386)
      control_flow='-fcf-protection(=full)?'
      feature='x86 feature: IBT, SHSTK'
      ;;
    AArch64)
      control_flow=-mbranch-protection=standard
      feature='AArch64 feature: BTI, PAC'
      ;;
    *)
      control_flow=
      echo "no control-flow protection is known for ${machine}"
      ;;
  esac
  if [[ -n "${control_flow}" ]]; then
    unmarked=$(readelf -n "${libraries[@]}" | awk -v feature="${feature}" '
      /^File: / { if (file != "" && !marked) print file; file = $2; marked = 0 }
      index($0, feature) { marked = 1 }
      END { if (file == "") print "no object of ours"; else if (!marked) print file }')
    [[ -z "${unmarked}" ]] || fail "no ${feature} in: ${unmarked}"
    # The linker marks the program only where every object it links is marked.
    if grep -qF "${feature}" <<<"$(readelf -n "${program}")"; then
      echo "the program is marked: ${feature}"
    else
      # Expected where the C library's own objects are unmarked, as Debian 12's static one is.
      echo "nothing to mend: the program is not marked with ${feature}, as not every object it" \
        "links is, so the processor does not enforce it"
    fi
  fi
  # Each entry names its command, then its file; each flag is a pattern of its spellings.
  for flag in "-D_FORTIFY_SOURCE=${fortify}" -D_GLIBCXX_ASSERTIONS -fstack-clash-protection \
    ${control_flow}; do
    without=$(awk -v ours="\"${source_dir}/src/" -v flag=" ${flag} " '
      /"command":/ { command = $0 }
      /"file":/ && index($0, ours) { seen++; if (command !~ flag) print $0 }
      END { if (!seen) print "no source of ours" }' "${compile_commands}")
    [[ -z "${without}" ]] || fail "compiled without ${flag}: ${without}"
  done
fi

# A function of ours that checks its stack canary before it returns.
has "$("${objdump}" -dr "${libraries[@]}")" '__stack_chk_fail' \
  "no function of ours has the stack protector"

finish "hardened: ${program}"
