# Where the program, its manual and its license go on `cmake --install`, and the packages CPack
# makes of them. What only a package carries is a component of its own, left out of a plain
# install: Debian's documents for the .deb; for the tarball and the zip, all that they hold, the
# program again among it, so that an archive made of one component lists each folder once.
include(GNUInstallDirs)

if(WIN32)
  # Unpacked, the zip is one folder with the program beside its README and license.
  set(program_dir .)
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS distance RUNTIME DESTINATION ${program_dir} COMPONENT program)
install(TARGETS distance RUNTIME DESTINATION ${program_dir} COMPONENT archive EXCLUDE_FROM_ALL)

# The dates honour SOURCE_DATE_EPOCH, so that a rebuild of a release makes the same files; unset,
# it is the last commit's time, so that two builds of one commit make the same packages.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commit_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_status)
    if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
  endif()
endif()
# CPack reads it when it packs, so it goes there too.
set(CPACK_DISTANCE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
string(TIMESTAMP DISTANCE_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP DISTANCE_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CPACK_PACKAGE_CONTACT "The distance project <distance@users.noreply.example>")

# -n keeps the name and time out of the archive, so that it too is the same from build to build.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(add_compressed_file name)
  add_custom_command(OUTPUT ${name}.gz COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${name}
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name} COMMENT "Compressing ${name}")
  add_custom_target(compress_${name} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
endfunction()

# For Notepad, which wants CR LF line ends; the README is a Windows user's own. Made in every
# build, where the texts' test reads it.
string(LENGTH "${PROJECT_NAME} ${PROJECT_VERSION}" title_length)
string(REPEAT "=" ${title_length} DISTANCE_TITLE_UNDERLINE)
configure_file(packaging/windows/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
if(WIN32)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  set(CPACK_GENERATOR ZIP)
else()
  configure_file(man/distance.1.in distance.1 @ONLY)
  add_compressed_file(distance.1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/distance.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT program)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/distance.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT archive EXCLUDE_FROM_ALL)

  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
  install(FILES LICENSE DESTINATION ${doc_dir} COMPONENT archive EXCLUDE_FROM_ALL)

  # Debian's machine-readable copyright takes the license's own text, each line indented and
  # each blank line a lone dot.
  file(STRINGS LICENSE license_lines)
  list(FILTER license_lines EXCLUDE REGEX "^MIT License$")
  list(POP_FRONT license_lines)
  # The copyright line, which DISTANCE_COPYRIGHT holds.
  list(POP_FRONT license_lines)
  set(DISTANCE_LICENSE_TEXT "")
  foreach(line IN LISTS license_lines)
    if(line STREQUAL "")
      set(line ".")
    endif()
    string(APPEND DISTANCE_LICENSE_TEXT " ${line}\n")
  endforeach()
  string(REGEX REPLACE "^ \\.\n" "" DISTANCE_LICENSE_TEXT "${DISTANCE_LICENSE_TEXT}")
  string(REGEX REPLACE "\n$" "" DISTANCE_LICENSE_TEXT "${DISTANCE_LICENSE_TEXT}")
  configure_file(packaging/copyright.in copyright @ONLY)
  configure_file(packaging/changelog.in changelog @ONLY)
  add_compressed_file(changelog)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${doc_dir} COMPONENT debian EXCLUDE_FROM_ALL)
  if(DISTANCE_LINKING STREQUAL "static")
    install(FILES packaging/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PROJECT_NAME}
            COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
  # dpkg is needed for nothing but the .deb and its tests.
  find_program(DPKG_PROGRAM dpkg)
  if(DPKG_PROGRAM)
    set(CPACK_GENERATOR DEB TGZ)
  else()
    message(STATUS "dpkg not found: no .deb is made, only the tarball")
    set(CPACK_GENERATOR TGZ)
  endif()
endif()

# Each build folder keeps its own packages, and nothing else in that folder: CPack works beside
# it.
set(DISTANCE_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages CACHE PATH
    "Where CPack leaves the packages")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_OUTPUT_FILE_PREFIX ${DISTANCE_PACKAGE_DIRECTORY})
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
# Named for the test that unpacks the packages; the tarball's name says what it runs on.
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
else()
  string(TOLOWER ${CMAKE_SYSTEM_NAME} system_name)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${system_name}-${DISTANCE_MACHINE})
endif()
# The README for someone who installed a package: the page without the lines that build and
# test it, with that package's own part on what it installed and how to uninstall it.
if(NOT WIN32)
  if(DISTANCE_LINKING STREQUAL "static")
    set(DISTANCE_USERS_NEEDS "It needs nothing else: the program is linked statically.")
  elseif(DISTANCE_LINKING STREQUAL "shared-c-library")
    set(DISTANCE_USERS_NEEDS
        "It needs the C library alone, with the C++ runtime linked into the program.")
  else()
    set(DISTANCE_USERS_NEEDS "It needs the shared C and C++ libraries.")
  endif()
  foreach(kind IN ITEMS deb tarball)
    configure_file(packaging/users_${kind}.md.in users_${kind}.md @ONLY)
    add_custom_command(
      OUTPUT README-${kind}.md
      COMMAND awk -v install_part=${CMAKE_CURRENT_BINARY_DIR}/users_${kind}.md
              -f ${PROJECT_SOURCE_DIR}/packaging/users_readme.awk ${PROJECT_SOURCE_DIR}/README.md
              > README-${kind}.md
      DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/users_readme.awk
              ${CMAKE_CURRENT_BINARY_DIR}/users_${kind}.md
      COMMENT "Making the README of the ${kind}")
  endforeach()
  add_custom_target(users_readme ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/README-deb.md
                                             ${CMAKE_CURRENT_BINARY_DIR}/README-tarball.md)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README-deb.md DESTINATION ${doc_dir} RENAME README.md
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README-tarball.md DESTINATION ${doc_dir}
          RENAME README.md COMPONENT archive EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_VENDOR "The distance project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "An interactive console program: it asks for two points of the plane, each
as two whole numbers (x, then y), prints the straight-line distance between
them with ${DISTANCE_DECIMALS_WORD} decimals, pauses until a key is pressed, and exits. One run
measures one pair of points.")
# Each package takes its own documents; CPACK_GENERATOR is the one at work when this is read.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_components.cmake)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# Release artefacts carry no symbols; the build tree keeps them for debugging.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The target's, not the build machine's.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DISTANCE_DEBIAN_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION math)
if(DISTANCE_LINKING STREQUAL "static")
  # Linked statically, the program loads no shared library, so the package depends on none.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
elseif(DISTANCE_LINKING STREQUAL "shared-c-library")
  # On the C library alone, it needs the newest version of it that its symbols name; read from
  # the program when it is packed, which works alike in a cross build and a native one.
  set(CPACK_DISTANCE_PROGRAM ${CMAKE_BINARY_DIR}/distance)
  set(CPACK_DISTANCE_OBJDUMP ${CMAKE_OBJDUMP})
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The files CPack makes, for the tests that unpack them.
if(WIN32)
  set(DISTANCE_PACKAGE_FILES ${DISTANCE_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
else()
  set(DISTANCE_PACKAGE_FILES ${DISTANCE_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.tar.gz)
  if(DPKG_PROGRAM)
    list(PREPEND DISTANCE_PACKAGE_FILES
         ${DISTANCE_PACKAGE_DIRECTORY}/${PROJECT_NAME}_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
  endif()
endif()

include(CPack)
