# What the target is, as the compiler itself says: its GNU triple, its Debian architecture and the
# machine that a tarball is named for. Never from CMAKE_SYSTEM_PROCESSOR, which a native build
# takes from the kernel: a 32-bit compiler on a 64-bit kernel builds 32-bit programs.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE DISTANCE_TARGET_TRIPLE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# -dumpmachine names the compiler's default target and ignores -m32: whether the real flags build
# for 32-bit x86 is asked of a program compiled with them.
if(DISTANCE_TARGET_TRIPLE MATCHES "^x86_64-" AND NOT DISTANCE_TARGET_TRIPLE MATCHES "x32$")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("#ifndef __i386__\n#error\n#endif\nint main() {}"
                            DISTANCE_COMPILES_FOR_I386)
  unset(CMAKE_REQUIRED_QUIET)
  if(DISTANCE_COMPILES_FOR_I386)
    string(REGEX REPLACE "^x86_64-" "i686-" DISTANCE_TARGET_TRIPLE "${DISTANCE_TARGET_TRIPLE}")
  endif()
endif()
string(REGEX MATCH "^[^-]+" target_cpu "${DISTANCE_TARGET_TRIPLE}")

# One name of the CPU serves two ABIs on 32-bit Arm; the tarball takes Debian's, which tell them
# apart, as its machine.
if(target_cpu MATCHES "^arm" AND DISTANCE_TARGET_TRIPLE MATCHES "eabihf$")
  set(DISTANCE_MACHINE armhf)
elseif(target_cpu MATCHES "^arm")
  set(DISTANCE_MACHINE armel)
else()
  set(DISTANCE_MACHINE ${target_cpu})
endif()

# dpkg knows every triple that it packages for; without it, the names of Debian's architectures.
find_program(DPKG_ARCHITECTURE_PROGRAM dpkg-architecture)
if(DPKG_ARCHITECTURE_PROGRAM)
  execute_process(COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -t ${DISTANCE_TARGET_TRIPLE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE DISTANCE_DEBIAN_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(NOT DISTANCE_DEBIAN_ARCHITECTURE)
  if(target_cpu STREQUAL "x86_64")
    set(DISTANCE_DEBIAN_ARCHITECTURE amd64)
  elseif(target_cpu STREQUAL "aarch64")
    set(DISTANCE_DEBIAN_ARCHITECTURE arm64)
  elseif(target_cpu MATCHES "^i[3-6]86$")
    set(DISTANCE_DEBIAN_ARCHITECTURE i386)
  elseif(target_cpu STREQUAL "powerpc64le")
    set(DISTANCE_DEBIAN_ARCHITECTURE ppc64el)
  elseif(target_cpu STREQUAL "loongarch64")
    set(DISTANCE_DEBIAN_ARCHITECTURE loong64)
  elseif(target_cpu MATCHES "^arm")
    set(DISTANCE_DEBIAN_ARCHITECTURE ${DISTANCE_MACHINE})
  else()
    # s390x, riscv64, mips64el and mipsel are named as the CPU is.
    set(DISTANCE_DEBIAN_ARCHITECTURE ${target_cpu})
  endif()
endif()

# x87's 80-bit intermediates would round the distance twice; SSE2 rounds it as x86-64 does, on
# Linux and Windows alike.
if(target_cpu MATCHES "^i[3-6]86$")
  target_compile_options(project_options INTERFACE -msse2 -mfpmath=sse)
endif()
