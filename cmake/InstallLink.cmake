# Run at install time: a symbolic link in jw_link_dir to jw_link_target (each relative to the
# install prefix, or absolute), written relative, so that the installation can be moved.
cmake_path(ABSOLUTE_PATH jw_link_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
cmake_path(ABSOLUTE_PATH jw_link_target BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
cmake_path(GET jw_link_target FILENAME jw_link_name)
file(RELATIVE_PATH jw_link_relative "${jw_link_dir}" "${jw_link_target}")
set(jw_link "$ENV{DESTDIR}${jw_link_dir}/${jw_link_name}")
message(STATUS "Installing: ${jw_link} -> ${jw_link_relative}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${jw_link_dir}")
file(CREATE_LINK "${jw_link_relative}" "${jw_link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${jw_link}")
