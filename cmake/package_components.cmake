# Read by CPack for each generator: what each package holds besides the program and its manual,
# and the archives' one top folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program debian)
else()
  set(CPACK_COMPONENTS_ALL archive)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

# As configure had it: the last commit's time, unless the caller sets another.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT CPACK_DISTANCE_SOURCE_DATE_EPOCH STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_DISTANCE_SOURCE_DATE_EPOCH})
endif()
