#!/usr/bin/env bash
# Configures the release build anew as other machines would have it: a target that lacks a
# mitigation, or one with no control-flow protection at all, each Debian architecture's compiler,
# no static PIE's start file, no static C or C++ library, no dpkg, no googletest. Each is told in
# one line of its own, and only a missing googletest stops the tests' build; a program linked
# otherwise than as a static PIE is hardened alike, and the .deb of one linked on the shared C
# library depends on what Debian's own dpkg-shlibdeps computes for it.
# With --m32 first, only the machine's compiler given CXXFLAGS=-m32, which needs its 32-bit x86
# libraries: a skip (status 77) where it cannot link a program so, or, with DISTANCE_M32_CHROOT set
# (as CI sets it, as root with mmdebstrap), the same run in a throwaway chroot that has them.
# Usage: configure_test.sh [--m32] SOURCE_DIR CMAKE CXX_COMPILER OBJDUMP ARCHITECTURE [CMAKE ARGUMENT...]
set -uo pipefail

only_m32=
if [[ "$1" == --m32 ]]; then
  only_m32=yes
  shift
fi
source_dir=$1
cmake=$2
compiler=$3
objdump=$4
architecture=$5
shift 5
triple_here=$("${compiler}" -dumpmachine)
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1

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

# The machine's compiler, saying that it targets TRIPLE; with -no-rcrt1, one whose C library has
# no static PIE's start file, as Debian 12's has for most architectures.
compiler_for() {
  local kind=${2:-}
  local file="${work}/$1${kind}-g++"
  {
    echo '#!/bin/sh'
    echo 'case " $* " in'
    echo "  *' -dumpmachine '*) echo $1; exit 0 ;;"
    if [[ "${kind}" == -no-rcrt1 ]]; then
      echo "  *' -print-file-name=rcrt1.o '*) echo rcrt1.o; exit 0 ;;"
      echo "  *' -static-pie '*) echo 'ld: cannot find rcrt1.o' >&2; exit 1 ;;"
    fi
    echo 'esac'
    printf 'exec %q "$@"\n' "${compiler}"
  } >"${file}"
  chmod +x "${file}"
  echo "${file}"
}

# A variable of the packages' configuration, as CPack reads it.
cpack_variable() {
  sed -n "s/^set($2 \"\(.*\)\")$/\1/p" "${work}/$1/CPackConfig.cmake"
}

# The shared libraries that the program loads, each followed by a blank.
needed() {
  readelf -d "${work}/$1/distance" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' '
}

# Configures and builds the program and its documents; its output is left in NAME.log.
build() {
  local name=$1
  configure "$@" && "${cmake}" --build "${work}/${name}" >>"${work}/${name}.log" 2>&1 || {
    tail -n 20 "${work}/${name}.log"
    fail "${name}: the build failed"
    return 1
  }
}

# The program that configure's choice of linking built runs the whole dialogue, hardened.
check_program() {
  local name=$1 program="${work}/$1/distance"
  check_sample "${name}: printf '0 0 3 4\\n' | distance" "$(printf '0 0 3 4\n' | "${program}" 2>&1)"
  mapfile -t libraries < <(find "${work}/${name}/src" -name '*.a')
  bash "${source_dir}/tests/hardening_test.sh" "${program}" "${objdump}" "${source_dir}" \
    "${work}/${name}/compile_commands.json" "${libraries[@]}" || fail "${name}: not hardened"
}

# This test again, in a throwaway chroot of this machine's release that has g++-multilib: on
# Debian 12, installing it here would remove the cross compilers. Its tree is copied in without
# its build folders; the machine's own compiler and tools are the chroot's.
in_m32_chroot() {
  local mirror release option options=()
  # shellcheck source=scripts/mirror.sh
  source "${source_dir}/scripts/mirror.sh" && mirror=$(mirror_for_debootstrap) || return
  release=$(. /etc/os-release && echo "${VERSION_CODENAME}")
  for option in "$@"; do
    [[ "${option}" == -DCMAKE_MAKE_PROGRAM=* ]] || options+=("${option}")
  done
  echo "in a chroot of ${release} with g++-multilib, as ${compiler} -m32 links no program here"
  unshare --mount --propagation private --pid --fork --kill-child --mount-proc \
    mmdebstrap --quiet --mode=root --variant=buildd --include=g++-multilib,cmake,ninja-build \
    --customize-hook='mkdir "$1/distance"' \
    --customize-hook="tar -C '${source_dir}' --exclude=./build --exclude=./.git -c . |
      tar -x -C \"\$1/distance\"" \
    --customize-hook="chroot \"\$1\" bash /distance/tests/configure_test.sh --m32 /distance \
      cmake c++ objdump ${architecture} ${options[*]}" \
    "${release}" /dev/null "${mirror}"
}

# -dumpmachine names the compiler's default target whatever the flags say.
if [[ "${only_m32}" ]]; then
  echo "CXXFLAGS=-m32: 32-bit x86, computed in SSE2"
  printf 'int main() {}\n' >"${work}/probe.cpp"
  if ! "${compiler}" -m32 "${work}/probe.cpp" -o "${work}/probe" >"${work}/probe.log" 2>&1; then
    if [[ -n "${DISTANCE_M32_CHROOT:-}" ]]; then
      in_m32_chroot "$@"
      exit
    fi
    echo "skipped: ${compiler} -m32 cannot link a program ($(head -n 1 "${work}/probe.log")):" \
      "no 32-bit x86 libraries for it (g++-multilib)"
    exit 77
  fi
  CXXFLAGS=-m32 configure m32 "$@" -DDISTANCE_HARDEN=OFF -DDISTANCE_STATIC=OFF ||
    fail "m32: configure failed"
  [[ "$(cpack_variable m32 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)" == i386 ]] ||
    fail "m32: the .deb is for $(cpack_variable m32 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)"
  [[ "$(cpack_variable m32 CPACK_PACKAGE_FILE_NAME)" == distance-1.0.0-linux-i686 ]] ||
    fail "m32: the tarball is $(cpack_variable m32 CPACK_PACKAGE_FILE_NAME)"
  grep -q ' -msse2 -mfpmath=sse ' "${work}/m32/compile_commands.json" ||
    fail "m32: not compiled for SSE2 arithmetic"
  finish "-m32 builds name 32-bit x86 and compute in SSE2"
  exit
fi

echo "a target whose compiler lacks the control-flow flag"
if [[ "${architecture}" == arm64 ]]; then
  other=x86_64-linux-gnu missing=-fcf-protection=full
else
  other=aarch64-linux-gnu missing=-mbranch-protection=standard
fi
configure other-flag "$@" -DCMAKE_CXX_COMPILER="$(compiler_for "${other}")" ||
  fail "other-flag: configure failed"
says_once other-flag "Hardening: ${missing} is not supported for this target, left out"

echo "a target with no known control-flow protection"
configure unknown "$@" -DCMAKE_CXX_COMPILER="$(compiler_for riscv64-linux-gnu)" ||
  fail "unknown: configure failed"
says_once unknown "Hardening: no control-flow protection is known for riscv64"

# Never from the machine that builds: dpkg's names for the triple, or without
# dpkg-architecture, the project's own table.
echo "the architecture and the machine from the compiler's triple"
while read -r triple debian_name machine; do
  for names_from in dpkg table; do
    name="${triple}-${names_from}"
    # Neither hardened nor static: the names alone are at stake, and so each configures quickly.
    options=(-DCMAKE_CXX_COMPILER="$(compiler_for "${triple}")" -DDISTANCE_HARDEN=OFF
      -DDISTANCE_STATIC=OFF)
    [[ "${names_from}" == dpkg ]] || options+=(-DDPKG_ARCHITECTURE_PROGRAM=)
    configure "${name}" "$@" "${options[@]}" || {
      fail "${name}: configure failed"
      continue
    }
    [[ "$(cpack_variable "${name}" CPACK_DEBIAN_PACKAGE_ARCHITECTURE)" == "${debian_name}" ]] ||
      fail "${name}: the .deb is not for ${debian_name}"
    [[ "$(cpack_variable "${name}" CPACK_PACKAGE_FILE_NAME)" == "distance-1.0.0-linux-${machine}" ]] ||
      fail "${name}: the tarball is not named for ${machine}"
  done
done <<'TRIPLES'
x86_64-linux-gnu amd64 x86_64
x86_64-pc-linux-gnu amd64 x86_64
aarch64-linux-gnu arm64 aarch64
i686-linux-gnu i386 i686
arm-linux-gnueabihf armhf armhf
arm-linux-gnueabi armel armel
powerpc64le-linux-gnu ppc64el powerpc64le
s390x-linux-gnu s390x s390x
riscv64-linux-gnu riscv64 riscv64
mips64el-linux-gnuabi64 mips64el mips64el
mipsel-linux-gnu mipsel mipsel
TRIPLES

echo "32-bit x86 computes in SSE2"
grep -q ' -msse2 -mfpmath=sse ' "${work}/i686-linux-gnu-dpkg/compile_commands.json" ||
  fail "i686-linux-gnu: not compiled for SSE2 arithmetic"
if grep -q -- '-mfpmath=sse' "${work}/x86_64-linux-gnu-dpkg/compile_commands.json"; then
  fail "x86_64-linux-gnu: SSE2 asked for, where it is the only way"
fi

echo "no static PIE's start file"
if build no-rcrt1 "$@" -DCMAKE_CXX_COMPILER="$(compiler_for "${triple_here}" -no-rcrt1)"; then
  says_once no-rcrt1 "Linking: -static-pie fails (the C library has no rcrt1.o): the program is linked as a PIE on the shared C library alone, with libstdc++ and libgcc linked in"
  [[ "$(needed no-rcrt1)" =~ ^(ld[^ ]*\.so[^ ]* )?libc\.so\.6\ (libm\.so\.6\ )?$ ]] ||
    fail "no-rcrt1: it loads $(needed no-rcrt1)"
  check_program no-rcrt1
  if (cd "${work}/no-rcrt1" && "${cmake%cmake}cpack" -G DEB >>"${work}/no-rcrt1.log" 2>&1); then
    # As Debian's own tool computes it for the very program.
    want=$(debian_depends "${work}/no-rcrt1/distance")
    depends=$(dpkg-deb -f "${work}/no-rcrt1/packages/"*.deb Depends)
    [[ -n "${want}" ]] || fail "no-rcrt1: dpkg-shlibdeps computes nothing: $(cat "${work}/shlibdeps/errors")"
    [[ "${depends}" == "${want}" ]] ||
      fail "no-rcrt1: the .deb depends on \"${depends}\", where dpkg-shlibdeps says \"${want}\""
  else
    fail "no-rcrt1: no .deb"
  fi
fi

# An empty library is found first; the shared one is the machine's own.
echo "no static C library"
mkdir -p "${work}/empty-libc"
ar rc "${work}/empty-libc/libc.a"
cp "$("${compiler}" -print-file-name=libc.so)" "${work}/empty-libc/"
if build no-static-libc "$@" -DCMAKE_EXE_LINKER_FLAGS="-L${work}/empty-libc"; then
  says_once no-static-libc "Linking: -static-pie fails (the static C or C++ library does not link): the program is linked as a PIE on the shared C library alone"
  check_program no-static-libc
fi

echo "no static C or C++ library"
mkdir -p "${work}/empty-libraries"
cp "${work}/empty-libc/"* "${work}/empty-libraries/"
ar rc "${work}/empty-libraries/libstdc++.a"
cp "$("${compiler}" -print-file-name=libstdc++.so)" "${work}/empty-libraries/"
if build dynamic "$@" -DCMAKE_EXE_LINKER_FLAGS="-L${work}/empty-libraries"; then
  says_once dynamic "Linking: neither -static-pie nor -static-libstdc++ links (the static C or C++ library does not link): the program is linked dynamically as a PIE"
  [[ "$(needed dynamic)" == *libstdc++* ]] || fail "dynamic: the C++ library is not loaded"
  check_program dynamic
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
