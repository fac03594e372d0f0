#!/usr/bin/env bash
# Unpacks each package into a folder of its own and runs the program from there, as a user who
# installed it would. Usage:
#   package_test.sh SOURCE_DIR OBJDUMP PACKAGE... [-- EMULATOR [EMULATOR ARGUMENT...]]
set -uo pipefail

source_dir=$1
objdump=$2
shift 2
packages=()
while (($#)) && [[ "$1" != -- ]]; do
  packages+=("$1")
  shift
done
(($#)) && shift
emulator=("$@")

readonly largest_exe=1200000
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
failures=0

fail() {
  echo "  FAILED: $*"
  failures=$((failures + 1))
}

unpack() {
  case "$1" in
    *.deb) dpkg-deb -x "$1" "$2" ;;
    *) (cd "$2" && cmake -E tar xf "$1") ;;
  esac
}

check_program() {
  local program=$1 runner=("${@:2}")
  if [[ ! -x "${program}" ]]; then
    fail "no program at ${program#"${work}"/}"
    return
  fi
  "${objdump}" --syms "${program}" | grep -q "no symbols" || fail "the program is not stripped"
  local out status
  out=$(printf '0 0 3 4\n' | "${runner[@]}" "${program}" 2>&1)
  status=$?
  [[ "${out}" == *"The distance between the two points is: 5.00"* ]] ||
    fail "the program did not write the distance: ${out}"
  ((status == 0)) || fail "status ${status}"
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
      exe="${top[0]}bin/distance.exe"
      check_program "${exe}" "${emulator[@]}"
      (($(stat -c %s "${exe}") <= largest_exe)) || fail "distance.exe is over ${largest_exe} bytes"
      readme="${top[0]}README.txt"
      if grep -q $'[^\r]$' "${readme}"; then
        fail "README.txt has a line without CR LF"
      fi
      diff <(tr -d '\r' <"${readme}") "${source_dir}/README.md" >/dev/null ||
        fail "README.txt is not the README"
      ;;
    *)
      if [[ "${package}" == *.deb ]]; then
        root="${folder}/usr"
      else
        top=("${folder}"/*/)
        root="${top[0]%/}"
      fi
      check_program "${root}/bin/distance"
      gzip -dc "${root}/share/man/man1/distance.1.gz" | grep -q '^\.TH DISTANCE 1' ||
        fail "no manual page"
      ;;
  esac
done

if ((failures)); then
  echo "${failures} failure(s)"
  exit 1
fi
echo "all packages work"
