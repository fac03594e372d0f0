#!/usr/bin/env bash
# Configures the release build anew as other machines would have it: a target that lacks a
# mitigation, or one with no control-flow protection at all, no static C library, no dpkg, no
# googletest. Each is told in one line of its own, and only a missing googletest stops the tests'
# build; without a static C library the program is linked dynamically, hardened alike.
# Usage: configure_test.sh SOURCE_DIR CMAKE CXX_COMPILER OBJDUMP PROCESSOR [CMAKE ARGUMENT...]
set -uo pipefail

source_dir=$1
cmake=$2
compiler=$3
objdump=$4
processor=$5
shift 5
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Configures into a folder of the case's name; its output is left in NAME.log.
configure() {
  local name=$1
  shift
  "${cmake}" -S "${source_dir}" -B "${work}/${name}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="${compiler}" -DBUILD_TESTING=OFF "$@" >"${work}/${name}.log" 2>&1
}

# The log has exactly one line with this text.
says_once() {
  local count
  count=$(grep -cF -- "$2" "${work}/$1.log")
  ((count == 1)) || fail "$1: ${count} lines say \"$2\""
}

# A target whose processor is told to the compiler, as a toolchain file tells it.
target() {
  printf 'set(CMAKE_SYSTEM_NAME Linux)\nset(CMAKE_SYSTEM_PROCESSOR %s)\n' "$1" >"${work}/$1.cmake"
  echo "-DCMAKE_TOOLCHAIN_FILE=${work}/$1.cmake"
}

echo "a target whose compiler lacks the control-flow flag"
if [[ "${processor}" == aarch64 ]]; then
  other=x86_64 missing=-fcf-protection=full
else
  other=aarch64 missing=-mbranch-protection=standard
fi
configure other-flag "$@" "$(target "${other}")" || fail "other-flag: configure failed"
says_once other-flag "Hardening: ${missing} is not supported for this target, left out"

echo "a target with no known control-flow protection"
configure unknown "$@" "$(target riscv64)" || fail "unknown: configure failed"
says_once unknown "Hardening: no control-flow protection is known for riscv64"
grep -q '"distance-1.0.0-linux-riscv64"' "${work}/unknown/CPackConfig.cmake" ||
  fail "unknown: the tarball is not named for riscv64"

echo "no static C library"
# An empty one is found first; the shared one is the machine's own.
mkdir -p "${work}/no-static-libc"
ar rc "${work}/no-static-libc/libc.a"
cp "$("${compiler}" -print-file-name=libc.so)" "${work}/no-static-libc/"
if configure dynamic "$@" -DCMAKE_EXE_LINKER_FLAGS="-L${work}/no-static-libc" &&
  "${cmake}" --build "${work}/dynamic" --target distance >>"${work}/dynamic.log" 2>&1; then
  says_once dynamic "No static C or C++ library to link: the program is linked dynamically, as a PIE"
  program="${work}/dynamic/distance"
  grep -q '(NEEDED)' <<<"$(readelf -d "${program}")" || fail "dynamic: the program is not dynamic"
  [[ "$(printf '0 0 3 4\n' | "${program}" 2>&1)" == *"is: 5.00"* ]] || fail "dynamic: it does not run"
  mapfile -t libraries < <(find "${work}/dynamic/src" -name '*.a')
  bash "${source_dir}/tests/hardening_test.sh" "${program}" "${objdump}" "${source_dir}" \
    "${work}/dynamic/compile_commands.json" "${libraries[@]}" || fail "dynamic: not hardened"
else
  tail -n 20 "${work}/dynamic.log"
  fail "dynamic: the build failed"
fi

echo "no dpkg"
configure no-dpkg "$@" -DDPKG_PROGRAM= || fail "no-dpkg: configure failed"
says_once no-dpkg "dpkg not found: no .deb is made, only the tarball"
grep -q 'set(CPACK_GENERATOR "TGZ")' "${work}/no-dpkg/CPackConfig.cmake" ||
  fail "no-dpkg: CPack makes more than the tarball"

echo "googletest installed, without its sources"
configure installed-googletest "$@" -DBUILD_TESTING=ON \
  -DDISTANCE_GOOGLETEST_SOURCE_DIR="${work}/nowhere" || fail "installed-googletest: configure failed"

echo "no googletest"
if configure no-googletest "$@" -DBUILD_TESTING=ON -DDISTANCE_GOOGLETEST_SOURCE_DIR="${work}/nowhere" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
  fail "no-googletest: configure went on"
fi
says_once no-googletest "The tests need GoogleTest"

finish "every machine is told what it lacks"
