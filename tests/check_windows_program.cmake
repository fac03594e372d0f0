# Checks that a Windows program is a 32-bit console program that needs nothing but Windows' own
# DLLs, and that it carries its version, the copyright that LICENSE states, and its manifest.
# Run as: cmake -DOBJDUMP=... -DPROGRAM=... -DVERSION=... -DLICENSE=... -P check_windows_program.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()

foreach(expected "file format pei-i386" "Magic[ \t]+010b[ \t]+\\(PE32\\)"
                 "Subsystem[ \t]+00000003[ \t]+\\(Windows CUI\\)")
  if(NOT headers MATCHES "${expected}")
    message(FATAL_ERROR "${PROGRAM} is no 32-bit console program: no '${expected}'")
  endif()
endforeach()

set(windows_own KERNEL32.dll msvcrt.dll USER32.dll ADVAPI32.dll ntdll.dll)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  if(NOT dll IN_LIST windows_own)
    message(FATAL_ERROR "${PROGRAM} needs ${dll}, which a fresh Windows does not have")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
if(NOT imports)
  message(FATAL_ERROR "no import table found in ${PROGRAM}")
endif()

# Resource types 16 and 24: the version and the manifest.
foreach(type 10 18)
  if(NOT headers MATCHES "\\.rsrc Resource Directory.*Entry: ID: 0x0000${type},")
    message(FATAL_ERROR "${PROGRAM} has no resource of type 0x${type}")
  endif()
endforeach()
file(STRINGS ${LICENSE} copyright REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT copyright)
  message(FATAL_ERROR "${LICENSE} states no copyright")
endif()
set(version_fields FileDescription FileVersion ProductVersion ProductName LegalCopyright distance
                   ${VERSION})
string(REGEX REPLACE "([][()+*.?^$|\\])" "\\\\\\1" copyright_pattern "${copyright}")
list(JOIN version_fields "|" alternatives)
string(APPEND alternatives "|${copyright_pattern}")
list(APPEND version_fields "${copyright}")
file(STRINGS ${PROGRAM} version_strings ENCODING UTF-16LE REGEX "^(${alternatives})$")
foreach(expected IN LISTS version_fields)
  if(NOT expected IN_LIST version_strings)
    message(FATAL_ERROR "${PROGRAM}'s version resource lacks '${expected}'")
  endif()
endforeach()

# The manifest, as it lies in the file: run as the invoking user, on Vista, 7, 8, 8.1 and 10/11.
file(STRINGS ${PROGRAM} manifest REGEX "requestedExecutionLevel|supportedOS")
foreach(expected "level=\"asInvoker\"" e2011457-1546-43c5-a5fe-008deee3d3f0
                 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38
                 1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a)
  if(NOT manifest MATCHES "${expected}")
    message(FATAL_ERROR "${PROGRAM}'s manifest lacks ${expected}")
  endif()
endforeach()
message(STATUS "version ${VERSION}, '${copyright}' and manifest found")
