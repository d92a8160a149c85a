# Install rules for what a host needs: the interface header in a versioned include folder, a
# pkg-config file, a CMake package with the jwfilter::abi target, and the man pages of the tools.
# (The filter library installs itself from filter/.)
include(CMakePackageConfigHelpers)

set(JW_ABI_INCLUDE_SUBDIR jwfilter-${PROJECT_VERSION_MAJOR})
install(FILES ${PROJECT_SOURCE_DIR}/include/jwfilter/host_abi.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${JW_ABI_INCLUDE_SUBDIR}/jwfilter)
install(TARGETS jwfilter_abi EXPORT jwfilterTargets)
install(EXPORT jwfilterTargets NAMESPACE jwfilter:: FILE jwfilterTargets.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/jwfilter)
# The exported name is "abi" under the namespace: jwfilter::abi.
set_target_properties(jwfilter_abi PROPERTIES EXPORT_NAME abi)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/jwfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/jwfilterConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/jwfilter
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/jwfilterConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/jwfilterConfig.cmake
              ${PROJECT_BINARY_DIR}/cmake/jwfilterConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/jwfilter)

# prefix is found from the .pc file's own place, and the other paths from prefix when they lie
# below it, so an installation can be moved (or made with cmake --install --prefix).
file(RELATIVE_PATH JW_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" JW_PC_TO_PREFIX "${JW_PC_TO_PREFIX}")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(JW_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(JW_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/jwfilter.pc.in ${PROJECT_BINARY_DIR}/cmake/jwfilter.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/jwfilter.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/docs/jwconvert.1 ${PROJECT_SOURCE_DIR}/docs/jwmake.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What makes the documents known to file(1) and to desktops: a magic file (give it to file -m, or
# append it to /etc/magic) and a shared-mime-info package (update-mime-database picks it up).
set(JW_MAGIC_INSTALL_PATH ${CMAKE_INSTALL_DATADIR}/jwfilter/justwrite.magic)
install(FILES ${PROJECT_SOURCE_DIR}/data/justwrite.magic
        DESTINATION ${CMAKE_INSTALL_DATADIR}/jwfilter)
install(FILES ${PROJECT_SOURCE_DIR}/data/jwfilter-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME jwfilter.xml)

# A double-click on a document opens it in the word processor, converted to ODT in the user's
# cache, and Recoll's configuration lines index documents through jwconvert's HTML.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/jwconvert-open/jwconvert-open
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/jwconvert-open.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/recoll/mimemap ${PROJECT_SOURCE_DIR}/data/recoll/mimeconf
              ${PROJECT_SOURCE_DIR}/data/recoll/mimeview
        DESTINATION ${CMAKE_INSTALL_DATADIR}/jwfilter/recoll)

# The project's host library, for C++ hosts that want the loader, streams and event sink. It
# reads documents on the host side with the storage library, which goes beside it.
install(TARGETS jwhost jwfilter_storage ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/host/driver.h
  ${PROJECT_SOURCE_DIR}/host/error.h
  ${PROJECT_SOURCE_DIR}/host/event_sink.h
  ${PROJECT_SOURCE_DIR}/host/file_kind.h
  ${PROJECT_SOURCE_DIR}/host/filter_library.h
  ${PROJECT_SOURCE_DIR}/host/global_options.h
  ${PROJECT_SOURCE_DIR}/host/host_stream.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/jwfilter-${PROJECT_VERSION_MAJOR}/host)

# After a plain cmake --install, how to make the documents known; neither file(1) nor the
# desktops read the two files where they are put. (The Debian package does both by itself, and
# leaves out this component.)
set(jw_notice_python "")
if(TARGET _jwfilter)
  set(jw_notice_python "
   Python, unless the prefix is /usr: PYTHONPATH=\${jw_python}")
  set(jw_notice_python_dir "${JW_PYTHON_INSTALL_DIR}")
endif()
string(CONFIGURE [=[
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE jw_prefix)
  set(jw_data [[@CMAKE_INSTALL_DATADIR@]])
  cmake_path(ABSOLUTE_PATH jw_data BASE_DIRECTORY "${jw_prefix}" NORMALIZE)
  set(jw_magic [[@JW_MAGIC_INSTALL_PATH@]])
  cmake_path(ABSOLUTE_PATH jw_magic BASE_DIRECTORY "${jw_prefix}" NORMALIZE)
  set(jw_python [[@jw_notice_python_dir@]])
  cmake_path(ABSOLUTE_PATH jw_python BASE_DIRECTORY "${jw_prefix}" NORMALIZE)
  message(STATUS "To make JustWrite and Q&A Write documents known:
   file(1) reads only /etc/magic besides its own database: as root,
     cat ${jw_magic} >> /etc/magic
   or, for one command: file -m /usr/share/misc/magic:${jw_magic} FILE
   Desktops and xdg-mime: update-mime-database ${jw_data}/mime
     and, for the double-click, update-desktop-database ${jw_data}/applications
     (${jw_data} must be in XDG_DATA_DIRS, whose default has /usr/local/share and /usr/share)
   Recoll: append ${jw_data}/jwfilter/recoll/* to the same files in ~/.recoll@jw_notice_python@")
]=] jw_install_notice @ONLY)
install(CODE "${jw_install_notice}" COMPONENT notice)
