# 64-bit little-endian MIPS Linux programs, built with Debian's cross compiler (package
# g++-mips64el-linux-gnuabi64) and run under qemu-user (package qemu-user-static) when it is
# installed.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(DISTANCE_TARGET_TRIPLE mips64el-linux-gnuabi64)
set(QEMU_NAME mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
