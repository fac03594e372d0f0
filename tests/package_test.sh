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

# The Debian and GNU names of the machine that a Linux program runs on, as it says itself.
architecture_of() {
  case "$(readelf -h "$1" 2>/dev/null | sed -n 's/^ *Machine: *//p')" in
    *X86-64) echo "amd64 x86_64" ;;
    AArch64) echo "arm64 aarch64" ;;
    *80386) echo "i386 i686" ;;
  esac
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
  # The README tells users which file to install.
  grep -qF "$(basename "${package}")" "${source_dir}/README.md" || fail "the README does not name it"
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
      read -r debian_name gnu_name <<<"$(architecture_of "${root}/bin/distance")"
      if [[ -z "${debian_name:-}" ]]; then
        echo "  (a machine this test has no names for: its architecture is not checked)"
      elif [[ "${package}" == *.deb ]]; then
        [[ "$(dpkg-deb -f "${package}" Architecture)" == "${debian_name}" ]] ||
          fail "Architecture is not ${debian_name}, the program's"
      else
        [[ "$(basename "${package}")" == *"-linux-${gnu_name}.tar.gz" ]] ||
          fail "its name does not say linux-${gnu_name}, the program's"
      fi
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
