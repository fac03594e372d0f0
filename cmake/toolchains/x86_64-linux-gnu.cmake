# x86-64 Linux programs, built with Debian's cross compiler (package g++-x86-64-linux-gnu,
# or on an x86-64 machine its own g++) and run under qemu-user (package qemu-user-static) when it
# is installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DISTANCE_TARGET_TRIPLE x86_64-linux-gnu)

set(CMAKE_C_COMPILER ${DISTANCE_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DISTANCE_TARGET_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${DISTANCE_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QEMU_PROGRAM NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}-static qemu-${CMAKE_SYSTEM_PROCESSOR})
if(QEMU_PROGRAM)
  # Each program is started through the emulator, so that no handler of the kernel's is needed;
  # the tests' shared C++ library is found in the cross compiler's root.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_PROGRAM} -L ${CMAKE_FIND_ROOT_PATH})
endif()
