# How the program can be hardened and linked on the target. Each mitigation is asked of the
# compiler and the linker for the target, so that a target that lacks one builds without it, and
# configure says so.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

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
  if(DISTANCE_DEBIAN_ARCHITECTURE MATCHES "^(amd64|i386)$")
    list(APPEND wanted -fcf-protection=full)
  elseif(DISTANCE_DEBIAN_ARCHITECTURE STREQUAL "arm64")
    list(APPEND wanted -mbranch-protection=standard)
  else()
    message(STATUS
            "Hardening: no control-flow protection is known for ${DISTANCE_DEBIAN_ARCHITECTURE}")
  endif()
  distance_accepted_flags(accepted ${wanted})
  target_compile_options(project_options INTERFACE -fPIE ${accepted} -U_FORTIFY_SOURCE
                         -D_FORTIFY_SOURCE=3 -D_GLIBCXX_ASSERTIONS)
  target_link_options(project_options INTERFACE -Wl,-z,relro,-z,now,-z,noexecstack)
endif()

# True where the program links with these options, as the release build compiles it.
function(distance_links variable)
  if(DISTANCE_HARDEN)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
  check_cxx_source_compiles("#include <iostream>\nint main() { std::cout << 1; }" ${variable})
endfunction()

# Static, the program starts without loading the C++ runtime; hardened, it is a static PIE, whose
# address the loader can randomise. Where that does not link (Debian 12 ships the static PIE's
# start file, rcrt1.o, for amd64, arm64 and i386 alone), a PIE on the shared C library alone, with
# libstdc++ and libgcc linked in, keeps both the randomisation and a package that needs only the
# C library; where no static C++ runtime links either (Fedora without libstdc++-static), the
# program is linked dynamically.
set(DISTANCE_LINKING dynamic)
if(DISTANCE_HARDEN AND NOT WIN32)
  set(as_pie " as a PIE")
  set(DISTANCE_LINK_OPTIONS -pie)
endif()
if(DISTANCE_STATIC AND NOT WIN32)
  if(DISTANCE_HARDEN)
    set(whole_program -static-pie)
  else()
    set(whole_program -static)
  endif()
  set(runtime_only ${DISTANCE_LINK_OPTIONS} -static-libstdc++ -static-libgcc)
  distance_links(DISTANCE_LINKS_WHOLE_PROGRAM ${whole_program})
  if(DISTANCE_LINKS_WHOLE_PROGRAM)
    set(DISTANCE_LINKING static)
    set(DISTANCE_LINK_OPTIONS ${whole_program})
    message(STATUS "Linking: ${whole_program}, the whole program with its C and C++ libraries")
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=rcrt1.o
                    OUTPUT_VARIABLE start_file OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(DISTANCE_HARDEN AND start_file STREQUAL "rcrt1.o")
      set(cause "the C library has no rcrt1.o")
    else()
      set(cause "the static C or C++ library does not link")
    endif()
    distance_links(DISTANCE_LINKS_RUNTIME_ONLY ${runtime_only})
    if(DISTANCE_LINKS_RUNTIME_ONLY)
      set(DISTANCE_LINKING shared-c-library)
      set(DISTANCE_LINK_OPTIONS ${runtime_only})
      message(STATUS "Linking: ${whole_program} fails (${cause}): the program is linked${as_pie} "
                     "on the shared C library alone, with libstdc++ and libgcc linked in")
    else()
      message(STATUS "Linking: neither ${whole_program} nor -static-libstdc++ links (${cause}): "
                     "the program is linked dynamically${as_pie}")
    endif()
  endif()
  if(DISTANCE_LINKING STREQUAL "static" AND DISTANCE_HARDEN)
    # A static PIE relocates itself at start; packed, its relocations cost little. The linker
    # warns and goes on where the target has none.
    check_linker_flag(CXX "-Wl,--fatal-warnings,-z,pack-relative-relocs"
                      DISTANCE_HAS_PACKED_RELOCATIONS)
    if(DISTANCE_HAS_PACKED_RELOCATIONS)
      list(APPEND DISTANCE_LINK_OPTIONS -Wl,-z,pack-relative-relocs)
    else()
      message(STATUS "The linker packs no relocations for this target: left unpacked")
    endif()
  endif()
endif()

# The program's own link options, as chosen above.
function(distance_link_program target)
  target_link_options(${target} PRIVATE ${DISTANCE_LINK_OPTIONS})
endfunction()
