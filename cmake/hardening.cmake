# What the target is, as a package names it, and how the program can be hardened and linked
# there. Each mitigation is asked of the compiler and the linker for the target, so that a target
# that lacks one builds without it, and configure says so.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

# From the target, never from the build machine: a cross build packages for the target.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
if(processor MATCHES "^(x86_64|amd64|x64)$")
  set(DISTANCE_PROCESSOR x86_64)
  set(DISTANCE_DEBIAN_ARCHITECTURE amd64)
elseif(processor MATCHES "^(aarch64|arm64)$")
  set(DISTANCE_PROCESSOR aarch64)
  set(DISTANCE_DEBIAN_ARCHITECTURE arm64)
elseif(processor MATCHES "^(i[3-6]86|x86)$")
  set(DISTANCE_PROCESSOR i686)
  set(DISTANCE_DEBIAN_ARCHITECTURE i386)
elseif(processor MATCHES "^arm")
  set(DISTANCE_PROCESSOR ${processor})
  set(DISTANCE_DEBIAN_ARCHITECTURE armhf)
elseif(processor STREQUAL "ppc64le")
  set(DISTANCE_PROCESSOR ${processor})
  set(DISTANCE_DEBIAN_ARCHITECTURE ppc64el)
elseif(processor STREQUAL "loongarch64")
  set(DISTANCE_PROCESSOR ${processor})
  set(DISTANCE_DEBIAN_ARCHITECTURE loong64)
else()
  set(DISTANCE_PROCESSOR ${processor})
  set(DISTANCE_DEBIAN_ARCHITECTURE ${processor})
endif()

# The flags that the target's compiler accepts, in the order given; one line for each it lacks.
function(distance_accepted_flags result)
  set(accepted "")
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "DISTANCE_HAS${flag}" variable)
    check_cxx_compiler_flag(${flag} ${variable})
    if(${variable})
      list(APPEND accepted ${flag})
    else()
      message(STATUS "Hardening: ${flag} is not supported for this target, left out")
    endif()
  endforeach()
  set(${result} ${accepted} PARENT_SCOPE)
endfunction()

set(DISTANCE_LINK_STATIC ${DISTANCE_STATIC})
if(DISTANCE_HARDEN AND WIN32)
  # Address randomisation with the relocations it needs, a stack that cannot run code, and the
  # console program marked terminal-server aware, as Windows' own linker does.
  target_compile_options(project_options INTERFACE -fstack-protector-strong)
  target_link_options(project_options INTERFACE -fstack-protector-strong
                      -Wl,--dynamicbase,--nxcompat,--tsaware)
elseif(DISTANCE_HARDEN)
  # As dpkg-buildflags gives them with hardening=+all, control-flow protection as each
  # architecture has it.
  set(wanted -fstack-protector-strong -fstack-clash-protection)
  if(DISTANCE_PROCESSOR MATCHES "^(x86_64|i686)$")
    list(APPEND wanted -fcf-protection=full)
  elseif(DISTANCE_PROCESSOR STREQUAL "aarch64")
    list(APPEND wanted -mbranch-protection=standard)
  else()
    message(STATUS "Hardening: no control-flow protection is known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  distance_accepted_flags(accepted ${wanted})
  target_compile_options(project_options INTERFACE -fPIE ${accepted} -U_FORTIFY_SOURCE
                         -D_FORTIFY_SOURCE=3 -D_GLIBCXX_ASSERTIONS)
  target_link_options(project_options INTERFACE -Wl,-z,relro,-z,now,-z,noexecstack)
endif()

# Some systems ship no static C library (Fedora without glibc-static): there the program is
# linked dynamically, as a PIE hardened alike.
if(DISTANCE_STATIC AND NOT WIN32)
  if(DISTANCE_HARDEN)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  else()
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  endif()
  check_cxx_source_compiles("#include <iostream>\nint main() { std::cout << 1; }"
                            DISTANCE_CAN_LINK_STATICALLY)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT DISTANCE_CAN_LINK_STATICALLY)
    if(DISTANCE_HARDEN)
      set(as_pie ", as a PIE")
    endif()
    set(DISTANCE_LINK_STATIC OFF)
    message(STATUS "No static C or C++ library to link: the program is linked dynamically${as_pie}")
  elseif(DISTANCE_HARDEN)
    # A static PIE relocates itself at start; packed, its relocations cost little. The linker
    # warns and goes on where the target has none.
    check_linker_flag(CXX "-Wl,--fatal-warnings,-z,pack-relative-relocs"
                      DISTANCE_HAS_PACKED_RELOCATIONS)
    if(NOT DISTANCE_HAS_PACKED_RELOCATIONS)
      message(STATUS "The linker packs no relocations for this target: left unpacked")
    endif()
  endif()
endif()
