# What every Linux cross build shares: Debian's cross compiler for DISTANCE_TARGET_TRIPLE, its
# root of the target's libraries, and qemu-user for QEMU_NAME's machine when it is installed.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${DISTANCE_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DISTANCE_TARGET_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${DISTANCE_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QEMU_PROGRAM NAMES qemu-${QEMU_NAME}-static qemu-${QEMU_NAME})
if(QEMU_PROGRAM)
  # Each program is started through the emulator, so that no handler of the kernel's is needed;
  # the tests' shared libraries come from the cross compiler's root alone. qemu falls back on the
  # host's files where that root has none, and the host's loader cache would name the host's own
  # libraries of the same machine (i386's, which Wine brings).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_PROGRAM} -L ${CMAKE_FIND_ROOT_PATH}
      -E LD_LIBRARY_PATH=/lib)
endif()
