# Where the program and its manual go on `cmake --install`, and the packages CPack makes of them.
include(GNUInstallDirs)

install(TARGETS distance RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
  # For Notepad, which wants CR LF line ends.
  configure_file(README.md README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  # The date honours SOURCE_DATE_EPOCH, so that a rebuild of a release makes the same page.
  string(TIMESTAMP DISTANCE_RELEASE_DATE "%Y-%m-%d" UTC)
  configure_file(man/distance.1.in distance.1 @ONLY)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  # -n keeps the name and time out of the archive, so that it too is the same from build to build.
  add_custom_command(OUTPUT distance.1.gz
                     COMMAND ${GZIP_PROGRAM} -9 -n -f -k distance.1
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/distance.1
                     COMMENT "Compressing the manual page")
  add_custom_target(manual ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/distance.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/distance.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB TGZ)
endif()

# One folder for the packages of every build.
set(DISTANCE_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/build/packages CACHE PATH
    "Where CPack leaves the packages")
set(CPACK_PACKAGE_DIRECTORY ${DISTANCE_PACKAGE_DIRECTORY})
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
# CPack's own default, named here for the test that unpacks the packages.
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
else()
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})
endif()
set(CPACK_PACKAGE_VENDOR "The distance project")
set(CPACK_PACKAGE_CONTACT "The distance project <distance@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "An interactive console program: it asks for two points of the plane, each as two whole
numbers (x, then y), prints the straight-line distance between them with two decimals, pauses
until a key is pressed, and exits. One run measures one pair of points.")
# Release artefacts carry no symbols; the build tree keeps them for debugging.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(NOT WIN32)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION math)
if(DISTANCE_STATIC)
  # Linked statically, the program loads no shared library, so the package depends on none.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The files CPack makes, for the test that unpacks them.
if(WIN32)
  set(DISTANCE_PACKAGE_FILES ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
else()
  set(DISTANCE_PACKAGE_FILES
      ${CPACK_PACKAGE_DIRECTORY}/${PROJECT_NAME}_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb
      ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.tar.gz)
endif()

include(CPack)

