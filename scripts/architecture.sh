# shellcheck shell=bash
# Sourced by the scripts: which builds this machine can run itself, and which need emulation.

# This machine's Debian architecture: dpkg's, else the kernel's machine name in Debian's words.
host_architecture() {
  local name
  name=$(dpkg --print-architecture 2>/dev/null || true)
  if [[ -z "${name}" ]]; then
    name=$(uname -m)
    case "${name}" in
      x86_64) name=amd64 ;;
      i?86) name=i386 ;;
      aarch64 | arm64) name=arm64 ;;
    esac
  fi
  echo "${name}"
}

# Wine runs the 32-bit Windows program on an x86 machine alone.
runs_32_bit_x86() {
  [[ "$1" == amd64 || "$1" == i386 ]]
}

# The Linux build that the test line runs under qemu-user: arm64's, except on an arm64 machine,
# where that one would be native and x86-64's is the other.
emulated_architecture() {
  if [[ "$1" == arm64 ]]; then
    echo amd64
  else
    echo arm64
  fi
}
