# The Debian package (cpack -G DEB, or the package target): everything cmake --install puts in
# place, under /usr, and maintainer scripts that make file(1) name the documents. shared-mime-info
# and man-db pick up the MIME package and the man pages by their own triggers.
set(JW_DEB_MAINTAINER "jwfilter maintainers <maintainers@users.noreply.c-seed-eb94f676.example>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jwfilter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${JW_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${JW_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "reader and converter for JustWrite and Q&A Write documents")
# The long description, in lines as the control file holds them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "jwfilter reads JustWrite 1.0, JustWrite 2.0 and Q&A Write 3.0 documents, the"
  "word-processor files of the DOS era."
  "libjwfilter.so is a filter with a fixed C interface that document-conversion"
  "hosts load; its header, pkg-config and CMake files are included. jwconvert"
  "converts documents to text, Markdown, HTML, RTF, DOCX, ODT and pandoc's JSON"
  "and identifies them; jwmake writes documents of the format. A magic entry and"
  "a MIME type make file(1) and desktops name the documents; a desktop entry"
  "opens them in the word processor, converted to ODT, and a Recoll handler"
  "makes them searchable.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The library dependencies are read off the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "file, shared-mime-info, xdg-utils, desktop-file-utils, recollcmd | recoll, pandoc")

# What a plain cmake --install does besides (the notice of how to register the magic and the MIME
# type) is in its own component; the package holds the default one.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

# The extension module is built for one minor version of Python 3.
if(TARGET _jwfilter)
  get_target_property(jw_major _jwfilter JW_PYTHON_VERSION_MAJOR)
  get_target_property(jw_minor _jwfilter JW_PYTHON_VERSION_MINOR)
  math(EXPR jw_next_minor "${jw_minor} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${jw_major}.${jw_minor}), python3 (<< ${jw_major}.${jw_next_minor})")
  string(APPEND CPACK_DEBIAN_PACKAGE_SUGGESTS ", python3-distributed")
  string(APPEND CPACK_PACKAGE_DESCRIPTION
         "\nThe Python package jwfilter converts documents from Python, and whole trees"
         "\non a Dask cluster.")
  # Byte-compiled as Debian's own Python packages are, so that no import leaves files that the
  # package does not own.
  set(JW_DEB_PYTHON_COMPILE
      "if command -v py3compile >/dev/null 2>&1; then py3compile -p jwfilter; fi")
  set(JW_DEB_PYTHON_CLEAN "if command -v py3clean >/dev/null 2>&1; then py3clean -p jwfilter; fi")
endif()

set(JW_DEB_MAGIC_SOURCE ${CPACK_PACKAGING_INSTALL_PREFIX}/${JW_MAGIC_INSTALL_PATH})
set(jw_deb_scripts ${PROJECT_BINARY_DIR}/packaging/deb)
file(READ ${PROJECT_SOURCE_DIR}/packaging/deb/etc_magic.sh JW_DEB_MAGIC_FUNCTIONS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/deb/etc_magic.sh)
string(CONFIGURE "${JW_DEB_MAGIC_FUNCTIONS}" JW_DEB_MAGIC_FUNCTIONS @ONLY)
foreach(script postinst prerm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/${script}.in ${jw_deb_scripts}/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${jw_deb_scripts}/postinst ${jw_deb_scripts}/prerm
    ${PROJECT_SOURCE_DIR}/packaging/deb/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
