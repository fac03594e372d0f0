# 64-bit little-endian POWER Linux programs, built with Debian's cross compiler (package
# g++-powerpc64le-linux-gnu) and run under qemu-user (package qemu-user-static) when it is
# installed.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(DISTANCE_TARGET_TRIPLE powerpc64le-linux-gnu)
set(QEMU_NAME ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
