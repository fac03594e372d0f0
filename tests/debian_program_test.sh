#!/usr/bin/env bash
# The Debian-built program, in the chroot that built it, once its build has finished: hardened, a
# dynamic PIE, with its license, and a manual page that renders and whose examples are what the
# program writes on the libraries of that release. sbuild runs it after the build.
# Usage: debian_program_test.sh PACKAGE_BUILD_DIR (the unpacked source that was built)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1

source_dir=$1
tests=${source_dir}/tests
version=$(dpkg-parsechangelog -l "${source_dir}/debian/changelog" -S Version)
deb=${source_dir}/../distance_${version}_$(dpkg --print-architecture).deb
[[ -f "${deb}" ]] || { echo "no ${deb##*/}: the build failed"; exit 1; }
unpacked=${work}/unpacked
dpkg-deb -x "${deb}" "${unpacked}" || exit 1
program=${unpacked}/usr/bin/distance

object=${source_dir}/obj-$(dpkg-architecture -q DEB_HOST_GNU_TYPE)
mapfile -t libraries < <(find "${object}/src" -name '*.a')
bash "${tests}/hardening_test.sh" "${program}" objdump "${source_dir}" \
  "${object}/compile_commands.json" "${libraries[@]}" || fail "the program is not hardened"
readelf -d "${program}" | grep -q '(NEEDED)' || fail "the program is linked statically"
cmp "${unpacked}/usr/share/doc/distance/copyright" "${source_dir}/debian/copyright" ||
  fail "the package's copyright is not debian/copyright"

# The manual page test reads the page beside its compressed form.
gzip -dc "${unpacked}/usr/share/man/man1/distance.1.gz" >"${unpacked}/distance.1" &&
  cp "${unpacked}/usr/share/man/man1/distance.1.gz" "${unpacked}/" || exit 1
bash "${tests}/manual_page_test.sh" "${unpacked}" "${version%-*}" "${program}" ||
  fail "the manual page"

finish "the Debian-built program is hardened, dynamic, licensed and documented"
