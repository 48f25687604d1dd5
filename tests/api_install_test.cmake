# Installs the build tree into a fresh prefix, then builds the library page's outside
# project (examples/api) against it with find_package(mlst) and runs it on a planted
# instance; imports the installed Python package when one was built and checks its stubs.
# docs/library.md must show the project's files as they are. Run by CTest with -DBUILD=<build tree>
# -DPREFIX=<scratch prefix> -DSOURCE=<source tree> [-DPYTHON=<interpreter>
# -DPYTHON_DIR=<the package's folder under the prefix>].
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}/usr"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(project "${PREFIX}/project")
set(build "${PREFIX}/project-build")
file(COPY "${SOURCE}/examples/api/CMakeLists.txt" "${SOURCE}/examples/api/solve.cpp" DESTINATION "${project}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${project}" -B "${build}" "-DCMAKE_PREFIX_PATH=${PREFIX}/usr"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the outside project failed:\n${out}\n${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the outside project failed:\n${out}\n${err}")
endif()

execute_process(COMMAND "${build}/solve" "${SOURCE}/examples/planted-100-30.txt" RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The planted optimum is 9; Ruvo --seed 1 needs 11.
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "greedy: 11 labels\n"
   OR NOT out MATCHES "search: 9 labels\n" OR NOT out MATCHES "exact: 9 labels, lower bound 9 \\(optimal\\)\n")
  message(FATAL_ERROR "the outside project: status ${status}, output:\n${out}\n${err}")
endif()
execute_process(COMMAND "${build}/solve" "${PREFIX}/missing.txt" RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 1 OR NOT out STREQUAL "cannot open the instance file ${PREFIX}/missing.txt\n")
  message(FATAL_ERROR "the outside project on a missing file: status ${status}, output:\n${out}")
endif()

file(READ "${SOURCE}/docs/library.md" readme)
foreach(name IN ITEMS CMakeLists.txt solve.cpp)
  file(STRINGS "${SOURCE}/examples/api/${name}" lines)
  set(indented "")
  foreach(line IN LISTS lines)
    string(APPEND indented "${line}\n")
  endforeach()
  string(FIND "${readme}" "${indented}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "docs/library.md does not show examples/api/${name} as it is")
  endif()
endforeach()

if(PYTHON)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${PREFIX}/usr/${PYTHON_DIR}" PYTHONDONTWRITEBYTECODE=1
                          "${PYTHON}" -c "import mlst; i = mlst.Instance.from_file('${SOURCE}/examples/planted-40-8.txt'); r = mlst.exact(i); print(r.size, r.proven, mlst.components(i, r.labels), mlst.__file__)"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^4 True 1 ${PREFIX}/usr/")
    message(FATAL_ERROR "the installed Python package: status ${status}, output:\n${out}\n${err}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env PYTHONDONTWRITEBYTECODE=1
                          "${PYTHON}" "${SOURCE}/tests/python/stubs_test.py" "${PREFIX}/usr/${PYTHON_DIR}" "${SOURCE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed Python package's stubs: status ${status}, output:\n${out}\n${err}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
