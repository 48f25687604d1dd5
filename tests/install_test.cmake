# Installs the build tree into a fresh prefix, checks that every program and tool is
# there, and runs the installed Ruvo and mlst-check on an example. Run by CTest with
# -DBUILD=<build tree> -DPREFIX=<scratch prefix> -DSOURCE=<source tree>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(program IN ITEMS Ruvo Dornik PALVO mlst-generate mlst-check mlst-batch)
  if(NOT EXISTS "${PREFIX}/bin/${program}" OR IS_DIRECTORY "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "${program} is not installed in ${PREFIX}/bin")
  endif()
endforeach()

set(result "${PREFIX}/ruvo-result.txt")
execute_process(COMMAND "${PREFIX}/bin/Ruvo" --graph "${SOURCE}/examples/small.txt" --seed 1 --outpath "${result}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "# of labels used: \\(3\\)")
  message(FATAL_ERROR "installed Ruvo: status ${status}, output:\n${out}")
endif()
execute_process(COMMAND "${PREFIX}/bin/mlst-check" --graph "${SOURCE}/examples/small.txt" --result "${result}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "feasible: 3 labels, 1 component\n")
  message(FATAL_ERROR "installed mlst-check: status ${status}, output:\n${out}")
endif()

# The installed batch runner finds the installed programs without --bin.
file(READ "${PREFIX}/bin/mlst-batch" batch)
if(NOT batch MATCHES "configured_bin='${PREFIX}/bin'")
  message(FATAL_ERROR "the installed mlst-batch does not point at ${PREFIX}/bin")
endif()
file(REMOVE_RECURSE "${PREFIX}")
