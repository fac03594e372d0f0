# 64-bit RISC-V Linux programs, built with Debian's cross compiler (package g++-riscv64-linux-gnu)
# and run under qemu-user (package qemu-user-static) when it is installed.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(DISTANCE_TARGET_TRIPLE riscv64-linux-gnu)
set(QEMU_NAME riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
