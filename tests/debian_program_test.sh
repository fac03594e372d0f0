#!/usr/bin/env bash
# The Debian-built program, in the chroot that built it, once its build has finished: hardened by
# dpkg-buildflags' flags, each once on every compile line and _FORTIFY_SOURCE at dpkg's level, a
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
commands=${object}/compile_commands.json
fortify=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS |
  grep -o -E -e '-D_FORTIFY_SOURCE=[0-9]+' | sed 's/.*=//')
[[ -n "${fortify}" ]] || fail "dpkg-buildflags gives no _FORTIFY_SOURCE"
mapfile -t libraries < <(find "${object}/src" -name '*.a')
bash "${tests}/hardening_test.sh" --fortify "${fortify:-0}" "${program}" objdump "${source_dir}" \
  "${commands}" "${libraries[@]}" || fail "the program is not hardened"
# Each entry names its command, then its file.
twice=$(awk -v ours="\"${source_dir}/src/" '
  /"command":/ { command = $0 }
  /"file":/ && index($0, ours) {
    n = split("-D_FORTIFY_SOURCE -fstack-protector-strong -fstack-clash-protection " \
              "-fcf-protection -mbranch-protection -D_GLIBCXX_ASSERTIONS", flags, " ")
    for (i = 1; i <= n; i++) {
      times = gsub(" " flags[i] "[= ]", "&", command)
      if (times > 1) print flags[i] " " times " times: " $0
    }
    if (index(command, "-U_FORTIFY_SOURCE")) print "-U_FORTIFY_SOURCE: " $0
  }' "${commands}")
[[ -z "${twice}" ]] || fail "a hardening flag not once, as dpkg gives it:"$'\n'"${twice}"
readelf -d "${program}" | grep -q '(NEEDED)' || fail "the program is linked statically"
cmp "${unpacked}/usr/share/doc/distance/copyright" "${source_dir}/debian/copyright" ||
  fail "the package's copyright is not debian/copyright"

# The manual page test reads the page beside its compressed form.
gzip -dc "${unpacked}/usr/share/man/man1/distance.1.gz" >"${unpacked}/distance.1" &&
  cp "${unpacked}/usr/share/man/man1/distance.1.gz" "${unpacked}/" || exit 1
bash "${tests}/manual_page_test.sh" "${unpacked}" "${version%-*}" "${program}" ||
  fail "the manual page"

finish "the Debian-built program is hardened, dynamic, licensed and documented"
