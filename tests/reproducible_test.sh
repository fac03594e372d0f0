#!/usr/bin/env bash
# Builds the release packages twice, in two folders, with the same SOURCE_DATE_EPOCH, and fails
# unless each package comes out byte for byte the same: no date, path or random order may enter.
# From a git checkout it is left unset, as in a plain build, whose default is the last commit's
# time. Each build must keep its packages in its own folder.
# Usage: reproducible_test.sh SOURCE_DIR CMAKE CPACK [CMAKE ARGUMENT...]
set -uo pipefail

source_dir=$1
cmake=$2
cpack=$3
shift 3
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && ! git -C "${source_dir}" log -1 >/dev/null 2>&1; then
  export SOURCE_DATE_EPOCH=1798156800
fi
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh" || exit 1

build() {
  local folder=$1
  "${cmake}" -S "${source_dir}" -B "${folder}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF "$@" >"${folder}.log" &&
    "${cmake}" --build "${folder}" >>"${folder}.log" &&
    (cd "${folder}" && "${cpack}" >>"${folder}.log") || {
    tail -n 20 "${folder}.log"
    return 1
  }
}

# Folders whose names differ in length too, so that a path shows wherever it enters.
first="${work}/first"
second="${work}/a-second-folder"
build "${first}" "$@" && build "${second}" "$@" || { echo "the build failed"; exit 1; }

packages=("${first}"/packages/*)
((${#packages[@]})) || { echo "no package was made"; exit 1; }
for package in "${packages[@]}"; do
  name=$(basename "${package}")
  if cmp -s "${package}" "${second}/packages/${name}"; then
    echo "the same bytes: ${name}"
  else
    fail "${name} differs between two builds"
  fi
done
finish "each package has the same bytes in both builds"
