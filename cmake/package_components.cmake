# Read by CPack for each generator: what each package holds besides the program and its manual,
# and the archives' one top folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program debian)
  if(CPACK_DISTANCE_PROGRAM)
    execute_process(COMMAND ${CPACK_DISTANCE_OBJDUMP} -T ${CPACK_DISTANCE_PROGRAM}
                    OUTPUT_VARIABLE dynamic_symbols RESULT_VARIABLE objdump_status)
    string(REGEX MATCHALL "\\(GLIBC_[0-9.]+\\)" versions "${dynamic_symbols}")
    set(newest "")
    foreach(version IN LISTS versions)
      string(REGEX REPLACE "[^0-9.]" "" version "${version}")
      if(version VERSION_GREATER newest)
        set(newest ${version})
      endif()
    endforeach()
    if(NOT objdump_status EQUAL 0 OR newest STREQUAL "")
      message(FATAL_ERROR "No C library version read from ${CPACK_DISTANCE_PROGRAM} by "
                          "${CPACK_DISTANCE_OBJDUMP} -T (status ${objdump_status})")
    endif()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
  elseif(NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    # CPack notes the empty dependency as if something were missing.
    message(STATUS "The program is linked statically, so its .deb depends on no package: "
                   "CPack's note below that it will have no dependencies is as it should be")
  endif()
else()
  set(CPACK_COMPONENTS_ALL archive)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

# As configure had it: the last commit's time, unless the caller sets another.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT CPACK_DISTANCE_SOURCE_DATE_EPOCH STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_DISTANCE_SOURCE_DATE_EPOCH})
endif()
