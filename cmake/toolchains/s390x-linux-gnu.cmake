# IBM Z Linux programs, built with Debian's cross compiler (package g++-s390x-linux-gnu) and run
# under qemu-user (package qemu-user-static) when it is installed.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(DISTANCE_TARGET_TRIPLE s390x-linux-gnu)
set(QEMU_NAME s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
