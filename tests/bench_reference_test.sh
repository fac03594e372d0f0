#!/usr/bin/env bash
# The benchmark's peer, bench/reference.c, writes what the program writes for the benchmark's
# input, byte for byte, so that the benchmark compares two programs doing the same job.
# Usage: bench_reference_test.sh SOURCE_DIR C_COMPILER PROGRAM
set -uo pipefail
source_dir=$1
compiler=$2
program=$3
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1
reference=${source_dir}/bench/reference.c

if ! "${compiler}" -O2 -o "${work}/reference" "${reference}" -lm 2>"${work}/compile.log"; then
  fail "bench/reference.c does not compile: $(cat "${work}/compile.log")"
  finish ""
fi
"${work}/reference" <"${source_dir}/bench/input" >"${work}/reference.out" 2>&1
"${program}" <"${source_dir}/bench/input" >"${work}/program.out" 2>&1
if ! cmp -s "${work}/reference.out" "${work}/program.out"; then
  # The line of reference.c that writes the first line that differs.
  wrong=$(diff "${work}/program.out" "${work}/reference.out" | sed -n 's/^> //p' | head -n 1)
  line=1
  while IFS=: read -r number text; do
    text=${text#*printf(\"}
    text=${text%%[%\\\"]*}
    [[ -n "${text}" && "${wrong}" == *"${text}"* ]] && line=${number}
  done < <(grep -n 'printf("' "${reference}")
  fail "bench/reference.c:${line}: writes"$'\n'"$(cat "${work}/reference.out")"$'\n'"where the program writes"$'\n'"$(cat "${work}/program.out")"
fi
finish "bench/reference.c writes what the program writes for bench/input"
