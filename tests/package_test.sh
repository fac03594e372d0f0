#!/usr/bin/env bash
# Unpacks each package into a folder of its own and runs the program from there, as a user who
# installed it would (through the emulator where it is built for another machine); checks that
# it carries the license and the mitigations of a hardened build, that its name and the .deb's
# architecture are the program's, that Debian's own checker accepts the .deb, and that dpkg
# installs and purges it cleanly; runs the README's lines that make, install and uninstall the
# packages as a user would type them, and the examples of the READMEs that the packages carry. Usage:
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
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1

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
  check_sample "${*: -1}" "${out}"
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

# The .deb depends on what dpkg-shlibdeps computes for its program, on this machine's own
# architecture: nothing where it loads no library. For another one, which that tool cannot read
# without the target's own C library package, the C library as some version; configure's test
# compares a program linked on the C library here with the tool.
check_depends() {
  local depends want
  depends=$(dpkg-deb -f "$1" Depends)
  if [[ "$(dpkg-deb -f "$1" Architecture)" == "$(dpkg --print-architecture)" ]]; then
    want=$(debian_depends "$2")
    [[ "${depends}" == "${want}" ]] ||
      fail "it depends on \"${depends}\", where dpkg-shlibdeps says \"${want}\""
  elif readelf -d "$2" | grep -q '(NEEDED)'; then
    [[ "${depends}" =~ ^libc6\ \(\>=\ [0-9]+(\.[0-9]+)+\)$ ]] ||
      fail "it depends on \"${depends}\", not on the C library"
  else
    [[ -z "${depends}" ]] || fail "it loads no library, and depends on \"${depends}\""
  fi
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

# The lines of the first sh block after the line that holds TEXT, without their indent, in the
# README or in PAGE.
readme_block() {
  awk -v text="$1" 'index($0, text) { found = 1 } found && /```sh/ { inside = 1; next }
    inside && /```/ { exit } inside { sub(/^  /, ""); print }' "${2:-${source_dir}/README.md}"
}

# The lines of the README, or of the tarball's own page, that install the tarball, then uninstall
# it, run as a user whose home is a folder of the test's, from the folder that holds the tarball:
# distance runs in the same shell, and nothing is left behind, not even a folder that the install
# made.
check_tarball_lines() {
  local package=$1 page=${2:-} home="${work}/home" install uninstall out
  local whose=${page:+"the tarball's README"}
  whose=${whose:-the README}
  local where="from the tarball"
  [[ -z "${page}" ]] || where="from the folder that holds the tarball"
  install=$(readme_block "${where}" "${page}") && [[ "${install}" == *"tar -xzf "* ]] || {
    fail "${whose} has no lines that install the tarball"
    return
  }
  uninstall=$(readme_block "from the folder it was unpacked into" "${page}") &&
    [[ "${uninstall}" == "cd ~/.local && rm "* ]] || {
    fail "${whose} has no line that uninstalls the tarball"
    return
  }
  # The README names the release build's x86-64 tarball.
  install=${install//build\/release\/packages\/distance-1.0.0-linux-x86_64.tar.gz/"$(basename "${package}")"}
  rm -rf "${home}"
  mkdir -p "${home}/.local/share/applications"
  out=$(cd "$(dirname "${package}")" && HOME="${home}" bash -euc "${install}"$'\n''printf "0 0 3 4\n" | '"${emulator[*]} "'"$(command -v distance)"' 2>&1) ||
    fail "${whose}'s install lines fail: ${out}"
  check_sample "distance in the shell that installed it" "${out}"
  (HOME="${home}" bash -euc "${uninstall}") || fail "${whose}'s uninstall line fails"
  # The user's own folder stays; those that the tarball made go.
  left=$(cd "${home}" && find . -mindepth 1 | sort | tr '\n' ' ')
  [[ "${left}" == "./.local ./.local/share ./.local/share/applications " ]] ||
    fail "left after ${whose}'s uninstall line: ${left}"
}

# The page for someone who installed the package, whose files are under ROOT (a .deb's
# unpacked root, or the tarball's folder) and its program under ROOT/PREFIX: the README without the
# lines that build or test it, naming only what that user has. Every section that it points to is
# in it, and every path that it names is in the package or on this system (~/.local standing for
# the folder that the tarball was unpacked into, and other paths in ~ the user's own); its
# examples are what the program, given as its command, writes.
check_users_readme() {
  local page=$1 root=$2 prefix=$3 heading headings path section
  [[ -f "${page}" ]] || { fail "no README"; return; }
  for heading in "# distance" "## Install" "## Use" "### Input" "### Errors" "### Exit status" \
    "### The pause"; do
    grep -qxF "${heading}" "${page}" || fail "its README has no \"${heading}\""
  done
  if grep -nE 'scripts/|cmake --(workflow|install)|ctest|install_manifest|build/|CONTRIBUTING|man/distance\.1\.in|Quick start|test line' "${page}"; then
    fail "its README tells how to build or test, or points into the sources"
  fi
  # Written for a Linux user: nothing of the Windows program, of how it is tested or of the other
  # architectures' packages; the package's own file name, which names its machine, aside.
  if words=$(sed -E 's/distance-[0-9.]+-linux-[[:alnum:]_]+\.tar\.gz|distance_[^_ ]+_[[:alnum:]]+\.deb//g' \
    "${page}" | grep -oiwE 'windows|wine|exe|comspec|qemu|ci|mips64el|s390x'); then
    fail "its README speaks of $(sort -u <<<"${words}" | tr '\n' ' ')"
  fi
  headings=$(sed -n 's/^#* //p' "${page}")
  while read -r section; do
    grep -qxF "${section}" <<<"${headings}" || fail "its README points to a section it lacks: ${section}"
  done < <(grep -oE '\(see [A-Z][^)]*\)' "${page}" | sed 's/^(see //; s/)$//')
  while read -r path; do
    case "${path}" in
      "~/.local") path=${root}${prefix} ;;
      "~/.local/"*) path=${root}${prefix}/${path#"~/.local/"} ;;
      "~/"*) continue ;;
      /*) [[ -e "${root}${path}" ]] && continue ;;
      *) path=${root}${prefix}/${path} ;;
    esac
    [[ -e "${path}" ]] || fail "its README names ${path#"${root}"}, which neither the package nor this system has"
  done < <(awk 'BEGIN { RS = "`" } NR % 2 == 0 && /\// && !/[[:space:]$]/' "${page}")
  check_examples "its README" "$(<"${page}")" "${@:4}"
}

# README.txt's example: what a file saved as UTF-8 that holds "café" gives, as the program, given
# as its command, writes it.
check_windows_readme_example() {
  local readme=$1 line
  printf 'caf\303\251\r\n' >"${work}/points.txt"
  line=$("${@:2}" <"${work}/points.txt" 2>&1 >/dev/null | tr -d '\r' | grep '^error: ')
  grep -qxF "    ${line}" <(tr -d '\r' <"${readme}") ||
    fail "README.txt does not show what a file in UTF-8 gives: ${line}"
}

# Installed from the build folder into a prefix with a blank in it by the README's line, and
# taken away again by the README's lines that read the install manifest: nothing is left under
# the prefix.
check_source_install_and_uninstall() {
  local prefix="${work}/my programs" left lines
  lines=$(readme_block "Install it into any prefix")
  [[ "${lines}" == "cmake --install build --prefix ~/.local" ]] || {
    fail "the README's line that installs from source is not cmake --install: ${lines}"
    return
  }
  cmake --install "${build_dir}" --prefix "${prefix}" >/dev/null || { fail "cmake --install fails"; return; }
  check_run "${prefix}/bin/distance"
  [[ -f "${prefix}/share/man/man1/distance.1.gz" ]] || fail "no manual page installed"
  lines=$(readme_block "from source, in the source folder")
  [[ "${lines}" == "xargs -d '\\n' rm -- < build/install_manifest.txt"$'\n'"(cd ~/.local && "* ]] || {
    fail "the README has no lines that uninstall what was installed from source: ${lines}"
    return
  }
  lines=${lines//build\//"$(basename "${build_dir}")/"}
  lines=${lines//"~/.local"/"$(printf '%q' "${prefix}")"}
  (cd "${build_dir}/.." && bash -euc "${lines}") || fail "the README's uninstall lines fail: ${lines}"
  left=$(find "${prefix}" -mindepth 1)
  [[ -z "${left}" ]] || fail "left after the README's uninstall lines: ${left}"
}

# The README's lines that make the zip: the set-up of needs that scripts/packages names, then
# the workflow of the build that made the zip under test.
check_zip_lines() {
  local lines need
  lines=$(readme_block "The Windows zip")
  [[ "${lines}" =~ ^bash\ scripts/setup\ ([a-z0-9 ]+)$'\n'cmake\ --workflow\ --preset\ ([a-z0-9-]+)$ ]] || {
    fail "the README's lines that make the zip are not the set-up and a workflow: ${lines}"
    return
  }
  [[ "${BASH_REMATCH[2]}" == "$(basename "${build_dir}")" ]] ||
    fail "the README makes the zip with ${BASH_REMATCH[2]}, not with $(basename "${build_dir}")"
  for need in ${BASH_REMATCH[1]}; do
    awk -v need="${need}" '$1 !~ /^#/ && $2 == need { found = 1 } END { exit !found }' \
      "${source_dir}/scripts/packages" || fail "the README's set-up asks for '${need}', which scripts/packages lacks"
  done
  for need in program tests windows wine; do
    [[ " ${BASH_REMATCH[1]} " == *" ${need} "* ]] || fail "the README's set-up for the zip leaves out '${need}'"
  done
}

# The README's line that makes the packages, in a copy of the sources, on a machine where the
# tests' own tools are not to be had: each is a command that fails and says it was asked for. It
# makes the same packages as this build, byte for byte.
check_release_line() {
  local line copy="${work}/sources" tools="${work}/test-tools" tool asked
  line=$(readme_block "Make the packages")
  [[ "${line}" == "cmake --workflow --preset release" ]] || {
    fail "the README's line that makes the packages is not the release workflow: ${line}"
    return
  }
  [[ "$(readme_block "Make it with the same line")" == "${line}" ]] ||
    fail "the README's line that makes the tarball is not the one that makes the .deb"
  mkdir -p "${copy}" "${tools}"
  tar -C "${source_dir}" --exclude=./build --exclude=./.git -cf - . | tar -C "${copy}" -xf -
  for tool in wine wine64 wineboot i686-w64-mingw32-g++ i686-w64-mingw32-gcc clang clang++ \
    clang-tidy clang-format valgrind qemu-aarch64 qemu-aarch64-static aarch64-linux-gnu-g++ \
    tmux lintian; do
    printf '#!/bin/sh\necho %s >>"%s/asked"\nexit 1\n' "${tool}" "${work}" >"${tools}/${tool}"
    chmod +x "${tools}/${tool}"
  done
  local epoch
  epoch=$(sed -n 's/^set(CPACK_DISTANCE_SOURCE_DATE_EPOCH "\(.*\)")$/\1/p' "${build_dir}/CPackConfig.cmake")
  (cd "${copy}" && PATH="${tools}:${PATH}" SOURCE_DATE_EPOCH=${epoch} ${line} >"${work}/release.log" 2>&1) ||
    { tail -n 20 "${work}/release.log"; fail "the README's line that makes the packages fails"; }
  asked=$(sort -u "${work}/asked" 2>/dev/null | tr '\n' ' ')
  [[ -z "${asked}" ]] || fail "the line that makes the packages asks for ${asked}"
  grep -q '^BUILD_TESTING:BOOL=OFF$' "${copy}/build/release/CMakeCache.txt" ||
    fail "the line that makes the packages builds the tests"
  for package in "${packages[@]}"; do
    cmp -s "${package}" "${copy}/build/release/packages/$(basename "${package}")" ||
      fail "the line that makes the packages makes another $(basename "${package}")"
  done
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
  if [[ "${package}" != *.deb ]]; then
    twice=$(cmake -E tar tf "${package}" | sort | uniq -d | tr '\n' ' ')
    [[ -z "${twice}" ]] || fail "it lists more than once: ${twice}"
  fi
  case "${package}" in
    *.zip)
      top=("${folder}"/*/)
      exe="${top[0]}distance.exe"
      check_program "${exe}" "${emulator[@]}"
      check_named_by_readme "${package}"
      check_zip_lines
      (($(stat -c %s "${exe}") <= largest_exe)) || fail "distance.exe is over ${largest_exe} bytes"
      for text in README.txt LICENSE.txt; do
        check_notepad_text "${top[0]}${text}"
      done
      check_windows_readme_example "${top[0]}README.txt" "${emulator[@]}" "${exe}"
      # Written for a Windows user: nothing of other systems or of how the zip was made.
      if words=$(grep -oiwE 'linux|debian|apt|wine|cmake|ctest|test' "${top[0]}README.txt"); then
        fail "README.txt speaks of $(sort -u <<<"${words}" | tr '\n' ' ')"
      fi
      same_text "${top[0]}LICENSE.txt" "${source_dir}/LICENSE"
      { read -r title && read -r underline; } < <(tr -d '\r' <"${top[0]}README.txt")
      [[ "${underline}" =~ ^=+$ && ${#underline} == "${#title}" ]] ||
        fail "README.txt's title is not underlined to its length"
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
        check_users_readme "${root}/share/doc/distance/README.md" "${folder}" /usr \
          "${emulator[@]}" "${root}/bin/distance"
      else
        same_text "${root}/share/doc/distance/LICENSE" "${source_dir}/LICENSE"
        check_users_readme "${root}/share/doc/distance/README.md" "${root}" "" "${emulator[@]}" \
          "${root}/bin/distance"
        check_tarball_lines "${package}"
        check_tarball_lines "${package}" "${root}/share/doc/distance/README.md"
      fi
      ;;
  esac
done

if ((${#emulator[@]} == 0)); then
  echo "install from the build folder"
  check_source_install_and_uninstall
  echo "the README's line that makes the packages"
  check_release_line
fi

finish "all packages work"
