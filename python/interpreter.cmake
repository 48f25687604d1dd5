# The interpreter that the Python package is built for and tested with. The first python3
# on PATH is taken when it has what the package's build and tests use (pip, setuptools
# and wheel for pip's way, NetworkX, mypy); else Debian's own /usr/bin/python3 when that
# one has them, since a python3 earlier on PATH (a pyenv, a virtual environment) often
# lacks Debian's packages. With neither, the first one stays, and the tests that need
# what it lacks fail and name it. -DPython3_EXECUTABLE=... chooses the interpreter
# outright.
set(MLST_PYTHON_NEEDS pip setuptools wheel networkx mypy)
if(NOT DEFINED Python3_EXECUTABLE)
  find_program(MLST_FIRST_PYTHON3 python3 NO_CACHE)
  foreach(candidate IN ITEMS ${MLST_FIRST_PYTHON3} /usr/bin/python3)
    if(NOT EXISTS "${candidate}")
      continue()
    endif()
    list(JOIN MLST_PYTHON_NEEDS "', '" modules)
    execute_process(COMMAND "${candidate}" -c
                            "import importlib.util, sys; sys.exit(any(importlib.util.find_spec(m) is None for m in ['${modules}']))"
                    RESULT_VARIABLE lacking OUTPUT_QUIET ERROR_QUIET)
    if(lacking EQUAL 0)
      set(Python3_EXECUTABLE "${candidate}" CACHE FILEPATH "The Python interpreter of the package mlst")
      break()
    endif()
  endforeach()
endif()
