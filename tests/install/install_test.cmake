# Run by ctest: cmake --install into a fresh prefix, then build host.c twice against it.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The install says how to register the magic and the MIME package, with the paths it used.
foreach(step "cat ${prefix}/share/jwfilter/justwrite.magic >> /etc/magic"
             "update-mime-database ${prefix}/share/mime")
  string(FIND "${last_output}" "${step}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the install does not say '${step}':\n${last_output}")
  endif()
endforeach()
file(GLOB_RECURSE pcfile ${prefix}/*/jwfilter.pc)
file(GLOB_RECURSE filter ${prefix}/*/libjwfilter.so)
foreach(path IN ITEMS pcfile filter)
  if(NOT ${path})
    message(FATAL_ERROR "nothing installed for ${path} under ${prefix}")
  endif()
endforeach()
foreach(required include/jwfilter-0/jwfilter/host_abi.h bin/jwconvert share/man/man1/jwconvert.1
                 share/jwfilter/justwrite.magic share/mime/packages/jwfilter.xml
                 bin/jwconvert-open share/applications/jwconvert-open.desktop
                 share/jwfilter/recoll/mimemap share/jwfilter/recoll/mimeconf
                 share/jwfilter/recoll/mimeview)
  if(NOT EXISTS ${prefix}/${required})
    message(FATAL_ERROR "${required} is not installed")
  endif()
endforeach()
get_filename_component(pcdir ${pcfile} DIRECTORY)

# pkg-config: flags and the filter's path from the installed .pc file.
set(ENV{PKG_CONFIG_PATH} ${pcdir})
run(pkg-config --cflags jwfilter)
string(STRIP "${last_output}" cflags)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
run(pkg-config --libs jwfilter)
string(STRIP "${last_output}" libs)
separate_arguments(libs UNIX_COMMAND "${libs}")
run(pkg-config --variable=filterlibrary jwfilter)
string(STRIP "${last_output}" filterlibrary)
if(NOT EXISTS "${filterlibrary}")
  message(FATAL_ERROR "filterlibrary=${filterlibrary} does not exist")
endif()
# The installed filter may carry sanitizer runtimes; the host does not need them to compile.
run(${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${cflags} ${SOURCE_DIR}/host.c -o
    ${WORK_DIR}/host_pc ${libs})

# find_package: the jwfilter::abi target.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
# The Python package, where it is built, imports from the prefix and reads with the installed
# filter, which it links to.
set(python_package ${prefix}/lib/python3/dist-packages)
if(EXISTS ${python_package}/jwfilter/__init__.py)
  run(${CMAKE_COMMAND} -E env PYTHONPATH=${python_package} /usr/bin/python3 -c
      "import jwfilter, os\nprint(os.path.realpath(jwfilter.filter_path()))")
  string(STRIP "${last_output}" python_filter)
  file(REAL_PATH ${prefix}/lib/libjwfilter.so installed_filter)
  if(NOT python_filter STREQUAL installed_filter)
    message(FATAL_ERROR "the installed Python package reads with ${python_filter}")
  endif()
endif()
message(STATUS "installed and built against ${prefix}")
