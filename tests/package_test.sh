#!/usr/bin/env bash
# Unpacks each package into a folder of its own and runs the program from there, as a user who
# installed it would (through the emulator where it is built for another machine); checks that
# it carries the license and the mitigations of a hardened build, that its name and the .deb's
# architecture are the program's, that Debian's own checker accepts the .deb, and that dpkg
# installs and purges it cleanly. Usage:
#   package_test.sh SOURCE_DIR BUILD_DIR OBJDUMP PACKAGE... [-- EMULATOR [EMULATOR ARGUMENT...]]
set -uo pipefail

source_dir=$1
build_dir=$2
objdump=$3
shift 3
packages=()
while (($#)) && [[ "$1" != -- ]]; do
  packages+=("$1")
  shift
done
(($#)) && shift
emulator=("$@")

readonly largest_exe=1200000
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

unpack() {
  case "$1" in
    *.deb) dpkg-deb -x "$1" "$2" ;;
    *) (cd "$2" && cmake -E tar xf "$1") ;;
  esac
}

# The program, given as its command, runs a whole dialogue: the distance, and status 0.
check_run() {
  local out status
  out=$(printf '0 0 3 4\n' | "$@" 2>&1)
  status=$?
  [[ "${out}" == *"The distance between the two points is: 5.00"* ]] ||
    fail "${*: -1} did not write the distance: ${out}"
  ((status == 0)) || fail "${*: -1}: status ${status}"
}

check_program() {
  local program=$1 runner=("${@:2}")
  if [[ ! -x "${program}" ]]; then
    fail "no program at ${program#"${work}"/}"
    return
  fi
  grep -q "no symbols" <<<"$("${objdump}" --syms "${program}")" || fail "the program is not stripped"
  check_run "${runner[@]}" "${program}"
  local libraries
  mapfile -t libraries < <(find "${build_dir}/src" -name '*.a')
  bash "${source_dir}/tests/hardening_test.sh" "${program}" "${objdump}" "${source_dir}" \
    "${build_dir}/compile_commands.json" "${libraries[@]}" || fail "not hardened"
}

# Text that any Notepad shows right: ASCII, or UTF-8 behind its mark, every line ended by CR LF.
check_notepad_text() {
  local name last_two
  name=$(basename "$1")
  if [[ "$(head -c 3 "$1")" == $'\xef\xbb\xbf' ]]; then
    iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1 || fail "${name} is not UTF-8 behind its mark"
  elif LC_ALL=C grep -q $'[^\t\r -~]' "$1"; then
    fail "${name} holds a character beyond ASCII and no mark"
  fi
  last_two=$(tail -c 2 "$1" | od -An -tx1 | tr -d ' \n')
  [[ "$(grep -c '' "$1")" == "$(grep -c $'\r$' "$1")" && "${last_two}" == 0d0a ]] ||
    fail "${name} has a line without CR LF"
}

# The same text, line ends aside.
same_text() {
  diff <(tr -d '\r' <"$1") "$2" >/dev/null || fail "$(basename "$1") is not $(basename "$2")"
}

# One field of readelf's account of an ELF header.
header_field() {
  sed -n "s/^ *$2: *//p" <<<"$1"
}

# The Debian architecture and the tarball's machine that a Linux program runs on, as its ELF
# header says: its machine, word size, byte order and, where one machine has more than one, its
# float ABI. For a program that none of them fits, what it is, on standard error.
architecture_of() {
  local header machine class data float=""
  header=$(readelf -h "$1" 2>/dev/null)
  machine=$(header_field "${header}" Machine)
  class=$(header_field "${header}" Class)
  data=$(header_field "${header}" Data)
  case "${machine}" in
    ARM | RISC-V) float=$(header_field "${header}" Flags | grep -oE '[a-z]+-float ABI') ;;
    MIPS*) float=$(readelf -A "$1" 2>/dev/null | sed -n 's/^FP ABI: *//p') ;;
  esac
  case "${machine}|${class}|${data##*, }|${float}" in
    *X86-64"|ELF64|little endian|") echo "amd64 x86_64" ;;
    "AArch64|ELF64|little endian|") echo "arm64 aarch64" ;;
    *80386"|ELF32|little endian|") echo "i386 i686" ;;
    "ARM|ELF32|little endian|hard-float ABI") echo "armhf armhf" ;;
    "ARM|ELF32|little endian|soft-float ABI") echo "armel armel" ;;
    "PowerPC64|ELF64|little endian|") echo "ppc64el powerpc64le" ;;
    "IBM S/390|ELF64|big endian|") echo "s390x s390x" ;;
    "RISC-V|ELF64|little endian|double-float ABI") echo "riscv64 riscv64" ;;
    MIPS*"|ELF64|little endian|Hard float (double precision)") echo "mips64el mips64el" ;;
    MIPS*"|ELF32|little endian|Hard float (32-bit CPU, Any FPU)") echo "mipsel mipsel" ;;
    *) echo "${machine}, ${class}, ${data##*, }${float:+, ${float}}" >&2 ;;
  esac
}

# The program is linked as the README's table says: with no shared library, or with the C
# library's alone (its libc and libm, and the loader).
check_linking() {
  local needed
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case "$2" in
    statically)
      [[ -z "${needed}" ]] || fail "it loads ${needed//$'\n'/ }, where the README says statically"
      ;;
    "on the C library")
      [[ -n "${needed}" ]] || fail "linked statically, where the README says on the C library"
      local others
      others=$(grep -vE '^(lib[cm]\.so\.6|ld.*\.so.*)$' <<<"${needed}") &&
        fail "it loads more than the C library: ${others//$'\n'/ }"
      ;;
    *) fail "the README's table says it is linked ${2}" ;;
  esac
}

# The .deb depends on nothing where the program loads no library, else on the C library as new
# as the newest version that its symbols name.
check_depends() {
  local depends want="" newest
  depends=$(dpkg-deb -f "$1" Depends)
  if readelf -d "$2" | grep -q '(NEEDED)'; then
    newest=$("${objdump}" -T "$2" | grep -oE '\(GLIBC_[0-9.]+\)' | tr -d '()' | cut -d _ -f 2 |
      sort -V | tail -n 1)
    want="libc6 (>= ${newest})"
  fi
  [[ "${depends}" == "${want}" ]] || fail "it depends on \"${depends}\", not \"${want}\""
}

# The package's name follows the README's rule for its kind, with the names that the README's
# table gives the program's architecture; the zip's the README names whole.
check_named_by_readme() {
  local name debian_name gnu_name rule pattern
  name=$(basename "$1")
  if [[ "${name}" == *.zip ]]; then
    grep -qF "${name}" "${source_dir}/README.md" || fail "the README does not name it"
    return
  fi
  read -r debian_name gnu_name < <(architecture_of "$2" 2>"${work}/machine") || {
    fail "a machine this test cannot check: $(cat "${work}/machine")"
    return
  }
  local row
  row=$(grep -E "^\\| ${debian_name} \\| ${gnu_name} \\| " "${source_dir}/README.md") || {
    fail "the README's table has no row for ${debian_name} and ${gnu_name}"
    return
  }
  check_linking "$2" "$(cut -d '|' -f 4 <<<"${row}" | xargs)"
  case "${name}" in
    *.deb) rule=$(grep -oE '`distance_<version>_<architecture>\.deb`' "${source_dir}/README.md") ;;
    *) rule=$(grep -oE '`distance-<version>-linux-<machine>\.tar\.gz`' "${source_dir}/README.md") ;;
  esac
  [[ -n "${rule}" ]] || { fail "the README gives no rule for its name"; return; }
  pattern=${rule//\`/}
  pattern=${pattern//./\\.}
  pattern=${pattern/<version>/[0-9]+(\\.[0-9]+)*}
  pattern=${pattern/<architecture>/${debian_name}}
  pattern=${pattern/<machine>/${gnu_name}}
  [[ "${name}" =~ ^${pattern}$ ]] || fail "not named by the README's rule for ${debian_name}"
  if [[ "${name}" == *.deb ]]; then
    [[ "$(dpkg-deb -f "$1" Architecture)" == "${debian_name}" ]] ||
      fail "Architecture is not ${debian_name}, the program's"
    check_depends "$1" "$2"
  fi
}

# Installed into a root of its own with dpkg, as a user would install it, and purged again.
check_dpkg_install_and_purge() {
  local root="${work}/dpkg-root" as_root=()
  # Without root, in a namespace of its own where we are root.
  ((EUID == 0)) || as_root=(unshare --map-root-user)
  mkdir -p "${root}/var/lib/dpkg/updates" "${root}/var/lib/dpkg/info"
  touch "${root}/var/lib/dpkg/status"
  local dpkg=("${as_root[@]}" dpkg --root="${root}" --log=/dev/null)
  local architecture
  architecture=$(dpkg-deb -f "$1" Architecture)
  # A package built for another machine installs there as a foreign architecture's does.
  if [[ "${architecture}" != "$(dpkg --print-architecture)" ]]; then
    "${dpkg[@]}" --add-architecture "${architecture}"
  fi
  # The empty root lacks the libraries that a dynamically linked program depends on; the
  # machine's own serve it.
  local force=()
  [[ -z "$(dpkg-deb -f "$1" Depends)" ]] || force=(--force-depends)
  "${dpkg[@]}" "${force[@]}" --install "$1" >/dev/null || { fail "dpkg cannot install it"; return; }
  check_run "${emulator[@]}" "${root}/usr/bin/distance"
  [[ "$(MANPATH="${root}/usr/share/man" man -w distance 2>/dev/null)" == \
    "${root}/usr/share/man/man1/distance.1.gz" ]] || fail "man does not find the manual"
  "${dpkg[@]}" --purge distance >/dev/null || fail "dpkg cannot purge it"
  local left
  left=$(find "${root}" -path "${root}/var/lib/dpkg" -prune -o -type f -print)
  [[ -z "${left}" ]] || fail "files left after the purge: ${left}"
}

# The README's line that uninstalls the tarball, run in the folder it was unpacked into, leaves
# no file behind.
check_tarball_uninstall() {
  local root=$1 line left
  line=$(grep -m1 '^ *cd ~/.local && rm ' "${source_dir}/README.md") || {
    fail "the README has no line that uninstalls the tarball"
    return
  }
  line=${line#*'cd ~/.local && '}
  (cd "${root}" && eval "${line}") || fail "the README's uninstall line fails: ${line}"
  left=$(find "${root}" -type f)
  [[ -z "${left}" ]] || fail "files left after the README's uninstall line: ${left}"
}

# Installed from the build folder into a prefix of its own, as the README's line does, and taken
# away again by its install manifest.
check_source_install_and_uninstall() {
  local prefix="${work}/prefix" left
  cmake --install "${build_dir}" --prefix "${prefix}" >/dev/null || { fail "cmake --install fails"; return; }
  check_run "${prefix}/bin/distance"
  [[ -f "${prefix}/share/man/man1/distance.1.gz" ]] || fail "no manual page installed"
  (cd "${build_dir}" && xargs rm <install_manifest.txt) || fail "the install manifest does not remove it"
  left=$(find "${prefix}" -type f)
  [[ -z "${left}" ]] || fail "files left after the install manifest's: ${left}"
}

for package in "${packages[@]}"; do
  echo "package: $(basename "${package}")"
  if [[ ! -f "${package}" ]]; then
    fail "missing"
    continue
  fi
  folder="${work}/$(basename "${package}")"
  mkdir -p "${folder}"
  unpack "${package}" "${folder}" || fail "cannot be unpacked"
  case "${package}" in
    *.zip)
      top=("${folder}"/*/)
      exe="${top[0]}distance.exe"
      check_program "${exe}" "${emulator[@]}"
      check_named_by_readme "${package}"
      (($(stat -c %s "${exe}") <= largest_exe)) || fail "distance.exe is over ${largest_exe} bytes"
      for text in README.txt LICENSE.txt; do
        check_notepad_text "${top[0]}${text}"
      done
      # Written for a Windows user: nothing of other systems or of how the zip was made.
      if words=$(grep -oiwE 'linux|debian|apt|wine|cmake|ctest|test' "${top[0]}README.txt"); then
        fail "README.txt speaks of $(sort -u <<<"${words}" | tr '\n' ' ')"
      fi
      same_text "${top[0]}LICENSE.txt" "${source_dir}/LICENSE"
      ;;
    *)
      if [[ "${package}" == *.deb ]]; then
        root="${folder}/usr"
      else
        top=("${folder}"/*/)
        root="${top[0]%/}"
      fi
      check_program "${root}/bin/distance" "${emulator[@]}"
      # The README tells users which file to install.
      check_named_by_readme "${package}" "${root}/bin/distance"
      gzip -dc "${root}/share/man/man1/distance.1.gz" | grep -q '^\.TH DISTANCE 1' ||
        fail "no manual page"
      if [[ "${package}" == *.deb ]]; then
        grep -q '^License: Expat$' "${root}/share/doc/distance/copyright" ||
          fail "no machine-readable copyright"
        findings=$(lintian --fail-on error,warning "${package}" 2>&1) ||
          fail "lintian rejects it: ${findings}"
        check_dpkg_install_and_purge "${package}"
      else
        same_text "${root}/share/doc/distance/LICENSE" "${source_dir}/LICENSE"
        same_text "${root}/share/doc/distance/README.md" "${source_dir}/README.md"
        check_tarball_uninstall "${root}"
      fi
      ;;
  esac
done

if ((${#emulator[@]} == 0)); then
  echo "install from the build folder"
  check_source_install_and_uninstall
fi

finish "all packages work"
