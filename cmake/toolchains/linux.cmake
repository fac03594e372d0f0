# Linux programs for another of Debian's architectures, built with Debian's cross compiler for its
# triple (package g++-TRIPLE, with x86-64's underscore as a dash) and run under qemu-user (package
# qemu-user-static) when it is installed. DISTANCE_LINUX_ARCHITECTURE names the target by its
# Debian architecture or its triple.
#
# One row for each architecture: Debian's name, the GNU triple, CMAKE_SYSTEM_PROCESSOR as the
# kernel there says it, and qemu-user's name for the machine. What the compiler needs for the
# target's arithmetic, SSE2 on i386, comes from cmake/target.cmake, for native builds too.
set(distance_linux_architectures
    "amd64    x86_64-linux-gnu        x86_64   x86_64"
    "arm64    aarch64-linux-gnu       aarch64  aarch64"
    "i386     i686-linux-gnu          i686     i386"
    "armhf    arm-linux-gnueabihf     armv7l   arm"
    "armel    arm-linux-gnueabi       armv5tel arm"
    "ppc64el  powerpc64le-linux-gnu   ppc64le  ppc64le"
    "s390x    s390x-linux-gnu         s390x    s390x"
    "riscv64  riscv64-linux-gnu       riscv64  riscv64"
    "mips64el mips64el-linux-gnuabi64 mips64   mips64el"
    "mipsel   mipsel-linux-gnu        mipsel   mipsel")

# try_compile reads this file again in a project of its own, which sees the variable only so.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DISTANCE_LINUX_ARCHITECTURE)

set(known_architectures)
foreach(row IN LISTS distance_linux_architectures)
  separate_arguments(row UNIX_COMMAND "${row}")
  list(GET row 0 debian_architecture)
  list(GET row 1 triple)
  list(APPEND known_architectures ${debian_architecture})
  if(DISTANCE_LINUX_ARCHITECTURE STREQUAL debian_architecture
     OR DISTANCE_LINUX_ARCHITECTURE STREQUAL triple)
    set(DISTANCE_TARGET_TRIPLE ${triple})
    list(GET row 2 CMAKE_SYSTEM_PROCESSOR)
    list(GET row 3 qemu_name)
  endif()
endforeach()
if(NOT DISTANCE_TARGET_TRIPLE)
  list(JOIN known_architectures ", " known_architectures)
  message(FATAL_ERROR "DISTANCE_LINUX_ARCHITECTURE is '${DISTANCE_LINUX_ARCHITECTURE}', not one of "
                      "${known_architectures} or their triples")
endif()

set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${DISTANCE_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DISTANCE_TARGET_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${DISTANCE_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QEMU_PROGRAM NAMES qemu-${qemu_name}-static qemu-${qemu_name})
if(QEMU_PROGRAM)
  # Each program is started through the emulator, so that no handler of the kernel's is needed;
  # the tests' shared libraries come from the cross compiler's root alone. qemu falls back on the
  # host's files where that root has none, and the host's loader cache would name the host's own
  # libraries of the same machine (i386's, which Wine brings).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_PROGRAM} -L ${CMAKE_FIND_ROOT_PATH}
      -E LD_LIBRARY_PATH=/lib)
endif()
